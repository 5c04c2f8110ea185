#!/usr/bin/env bash
# One run of a program under a memory checker: no invalid access, no use of
# uninitialised memory, no definitely or indirectly lost block, and the
# program's own exit status as expected.
#
#   memcheck.sh [--sanitizers] STATUS INPUT PROGRAM [ARG...]
#
# By default the checker is valgrind's memcheck.  With --sanitizers the
# program is a sanitizer build and runs as it is, with LeakSanitizer on; its
# runtime is the checker then (valgrind cannot run such a program).
# INPUT is a file for standard input, or - for none.  The checker reports its
# findings with status 99, apart from any status the program itself uses.
# Exit status 77: valgrind is not installed (the test is skipped).
set -u
checker=valgrind
if [ "$1" = --sanitizers ]; then
    checker=sanitizers
    shift
fi
expected=$1 input=$2
shift 2
[ "$input" = - ] && input=/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if [ "$checker" = valgrind ]; then
    command -v valgrind >/dev/null || { echo "valgrind not installed"; exit 77; }
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --track-origins=yes --log-file="$log" \
        "$@" <"$input" >/dev/null 2>&1
    status=$?
else
    ASAN_OPTIONS=detect_leaks=1:exitcode=99 UBSAN_OPTIONS=exitcode=99:print_stacktrace=1 \
        "$@" <"$input" >/dev/null 2>"$log"
    status=$?
    # The program's own diagnostics are not findings.
    grep -q -E 'Sanitizer|runtime error' "$log" || : >"$log"
fi
cat "$log"
if [ "$status" -ne "$expected" ]; then
    echo "memcheck: status $status, expected $expected (99: $checker found errors)"
    exit 1
fi
if [ -s "$log" ]; then
    echo "memcheck: $checker reported the above"
    exit 1
fi
