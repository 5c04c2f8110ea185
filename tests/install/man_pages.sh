# The manual pages render without a single warning, carry this release's
# version, the section-1 pages have the sections a reader looks for, and
# they document every option that the programs accept.
. "$(dirname "$0")/common.sh"

# render PAGE: the page as plain text; warnings go to "$scratch/warnings".
if command -v groff >/dev/null; then
    check() { groff -man -ww -z "$1" 2>"$scratch/warnings"; }
    render() { groff -man -Tascii -P-c -P-b -P-u "$1" 2>/dev/null; }
elif command -v man >/dev/null; then
    check() { MANWIDTH=80 man --warnings -l "$1" 2>"$scratch/warnings" >/dev/null; }
    render() { MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$1" 2>/dev/null | col -b; }
else
    skip "neither groff nor man is installed"
fi

for path in "$SOURCE_DIR"/man/*.[1-9]; do
    page=${path##*/}
    check "$path" || fail "$page: rendering failed"
    if [ -s "$scratch/warnings" ]; then
        sed "s|^|$page: |" "$scratch/warnings" >&2
        fail "$page: warnings while rendering"
    fi
    grep -q "^\.TH .*\"Tarnwick $PROJECT_VERSION\"" "$path" ||
        fail "$page: .TH does not name Tarnwick $PROJECT_VERSION"
    case $page in
    *.1)
        for section in "EXIT STATUS" EXAMPLES "SEE ALSO"; do
            grep -Eq "^\.SH \"?$section\"?\$" "$path" || fail "$page: no $section section"
        done
        ;;
    esac
done

# Options as the programs list them must all be described.
# described NAME PROGRAM PICK AFTER: each option that the sed -E program PICK
# takes from PROGRAM --help begins a line of NAME.1 (after its short form,
# if any), followed by AFTER.
described() {
    local options opt
    render "$SOURCE_DIR/man/$1.1" >"$scratch/$1.txt"
    options=$("$2" --help | sed -nE "$3")
    [ -n "$options" ] || fail "no options found in $1 --help"
    for opt in $options; do
        grep -Eq -- "^ +(-[a-z], )?$opt$4" "$scratch/$1.txt" || fail "$1.1 does not describe $opt"
    done
}
# A help line names an option alone (--strict) or with its value
# (--skip=OFFSET, --color[=WHEN]).
described parenscan "$PARENSCAN" 's/^  (--[a-z-]+).*/\1/p' '([ =[]|$)'
# "--key-file=" is described with the name of its value after the "=", and
# "-c, --check" by both names.
described keyedsum "$KEYEDSUM" 's/^  (-[a-z], )?(--[a-z-]*=?)[ A-Z].*/\2/p' '([a-z]+)?( |$)'
# mandoc's checks as well, where it is installed.
if command -v mandoc >/dev/null; then
    for page in parenscan.1 keyedsum.1 keyedsum.3; do
        mandoc -Tlint -Wwarning "$SOURCE_DIR/man/$page" >&2 || fail "$page: mandoc -Tlint warnings"
    done
fi

render "$SOURCE_DIR/man/keyedsum.3" >"$scratch/keyedsum3.txt"
for fn in new update finalize release file; do
    grep -q "_ruvo_keyedsum_$fn(" "$scratch/keyedsum3.txt" ||
        fail "keyedsum.3 does not show _ruvo_keyedsum_$fn"
done

finish
