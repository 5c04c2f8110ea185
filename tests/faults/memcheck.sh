#!/usr/bin/env bash
# One run of a program under valgrind's memcheck: no invalid access, no use
# of uninitialised memory, no definitely or indirectly lost block, and the
# program's own exit status as expected.
#
#   memcheck.sh STATUS INPUT PROGRAM [ARG...]
#
# INPUT is a file for standard input, or - for none.  valgrind reports its
# findings with status 99, apart from any status the program itself uses.
# Exit status 77: valgrind is not installed (the test is skipped).
set -u
expected=$1 input=$2
shift 2
command -v valgrind >/dev/null || { echo "valgrind not installed"; exit 77; }
[ "$input" = - ] && input=/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --track-origins=yes --log-file="$log" \
    "$@" <"$input" >/dev/null 2>&1
status=$?
cat "$log"
if [ "$status" -ne "$expected" ]; then
    echo "memcheck: status $status, expected $expected (99: valgrind found errors)"
    exit 1
fi
if [ -s "$log" ]; then
    echo "memcheck: valgrind reported the above"
    exit 1
fi
