#!/usr/bin/env bash
# Two installs of the same build tree into different prefixes at once, as
# the install tests do when ctest runs them in parallel: each prefix must get
# a keyedsum.pc whose prefix is that prefix.  The rounds make a race likely
# to show.
#
#   concurrent_install.sh CMAKE BUILD_DIR CONFIG LIBDIR
set -u
cmake=$1 build=$2 config=$3 libdir=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for round in $(seq 1 15); do
    for p in a b; do
        "$cmake" --install "$build" --config "$config" --prefix "$scratch/$round$p" \
            >"$scratch/$round$p.log" 2>&1 &
    done
    wait
    for p in a b; do
        pc_dir=$scratch/$round$p/$libdir/pkgconfig
        line=$(grep '^prefix=' "$pc_dir/keyedsum.pc" 2>/dev/null)
        # The prefix is given relative to the file's directory, ${pcfiledir}.
        dir=${line#prefix=}
        dir=${dir/'${pcfiledir}'/$pc_dir}
        got=$(cd "$dir" 2>/dev/null && pwd -P)
        if [ "$got" != "$(cd "$scratch/$round$p" && pwd -P)" ]; then
            echo "round $round: $pc_dir/keyedsum.pc: '${line:-missing}' is not $scratch/$round$p"
            failed=1
        fi
    done
done
exit $failed
