# Every manual page is clean under mandoc's strictest check, style included.
. "$(dirname "$0")/common.sh"

command -v mandoc >/dev/null || skip "mandoc is not installed"

for path in "$SOURCE_DIR"/man/*.[1-9]; do
    if ! mandoc -Tlint -W style "$path" >"$scratch/lint" 2>&1 || [ -s "$scratch/lint" ]; then
        cat "$scratch/lint" >&2
        fail "${path##*/}: mandoc -Tlint"
    fi
done

finish
