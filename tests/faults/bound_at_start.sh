#!/usr/bin/env bash
# Every program named is linked with -z now and -z relro: its dynamic
# symbols are bound before main runs (so the dynamic linker never saves
# registers, key bytes among them, on the stack mid-run) and its relocation
# tables are read-only after that.
#
# With --lazy, every program named is bound lazily instead, as the harnesses
# that stand for programs linked the default way must be, whatever the
# toolchain's default.
#
#   bound_at_start.sh [--lazy] READELF PROGRAM...
set -u
lazy=0
if [[ $1 == --lazy ]]; then
    lazy=1
    shift
fi
readelf=$1
shift
status=0
for program in "$@"; do
    dynamic=$("$readelf" -d "$program") || exit 1
    headers=$("$readelf" -l -W "$program") || exit 1
    bound=0
    grep -q -E '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" && bound=1
    if ((lazy)); then
        if ((bound)); then
            echo "$program: linked with -z now"
            status=1
        fi
        continue
    fi
    if ((!bound)); then
        echo "$program: not linked with -z now"
        status=1
    fi
    if ! grep -q GNU_RELRO <<<"$headers"; then
        echo "$program: not linked with -z relro"
        status=1
    fi
done
exit $status
