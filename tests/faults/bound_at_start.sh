#!/usr/bin/env bash
# Every program named is linked with -z now and -z relro: its dynamic
# symbols are bound before main runs (so the dynamic linker never saves
# registers, key bytes among them, on the stack mid-run) and its relocation
# tables are read-only after that.
#
#   bound_at_start.sh READELF PROGRAM...
set -u
readelf=$1
shift
status=0
for program in "$@"; do
    dynamic=$("$readelf" -d "$program") || exit 1
    headers=$("$readelf" -l -W "$program") || exit 1
    if ! grep -q -E '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"; then
        echo "$program: not linked with -z now"
        status=1
    fi
    if ! grep -q GNU_RELRO <<<"$headers"; then
        echo "$program: not linked with -z relro"
        status=1
    fi
done
exit $status
