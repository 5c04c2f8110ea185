#!/usr/bin/env bash
# Two installs of the same build tree into different prefixes at once, as
# the install tests do when ctest runs them in parallel: each prefix must get
# a keyedsum.pc that names that prefix.  The rounds make a race likely to show.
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
        pc=$scratch/$round$p/$libdir/pkgconfig/keyedsum.pc
        got=$(grep '^prefix=' "$pc" 2>/dev/null)
        if [ "$got" != "prefix=$scratch/$round$p" ]; then
            echo "round $round: $pc: '${got:-missing}', expected prefix=$scratch/$round$p"
            failed=1
        fi
    done
done
exit $failed
