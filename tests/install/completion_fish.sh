# The fish completion files offer the options only where the programs take
# them, never guess a key, and complete file names where files go.
. "$(dirname "$0")/common.sh"

command -v fish >/dev/null || skip "fish is not installed"
cd "$scratch" && touch input.sexp || exit 1

# complete_line LINE: the candidates fish offers for LINE, sorted, on one line.
complete_line() {
    fish --no-config -c '
        source $argv[1]; or exit 1
        source $argv[2]; or exit 1
        complete -C $argv[3]' "$SOURCE_DIR/completions/parenscan.fish" \
        "$SOURCE_DIR/completions/keyedsum.fish" "$1" | cut -f1 | LC_ALL=C sort | tr '\n' ' '
}

while IFS='|' read -r line expected; do
    expect_eq "completion of '$line'" "$expected" "$(complete_line "$line")"
done <<END
parenscan |input.sexp 
parenscan --verbose |input.sexp 
parenscan input.sexp |input.sexp 
parenscan --de|--decimal 
parenscan --|--advanced --assume-hex --check --color --color= --decimal --help --length --skip --strict --transport --verbose --version 
parenscan --color=a|--color=always --color=auto 
parenscan --color=|--color=always --color=auto --color=never 
parenscan --skip |
parenscan --skip 10 |input.sexp 
parenscan input.sexp --|
parenscan -- --|
parenscan --help |
keyedsum |
keyedsum --|--binary --check --help --ignore-missing --jobs --keep-going --key-file --progress --quiet --status --strict --tag --version --warn --zero 
keyedsum --binary --|--binary --check --help --ignore-missing --jobs --keep-going --key-file --progress --quiet --status --strict --tag --version --warn --zero 
keyedsum --binary |
keyedsum -- |
keyedsum key |input.sexp 
keyedsum key --|
keyedsum --binary key input.sexp |input.sexp 
keyedsum -- --binary |input.sexp 
keyedsum --version |
keyedsum --key-file=inp|--key-file=input.sexp 
keyedsum --key-file=input.sexp |input.sexp 
keyedsum --key-file=input.sexp -- |input.sexp 
keyedsum --check |
keyedsum --check key |input.sexp 
keyedsum --help |
keyedsum --jobs=|--jobs=0 --jobs=$(getconf _NPROCESSORS_ONLN) 
keyedsum --jobs=4 --pro|--progress 
keyedsum --jobs=4 --progress key |input.sexp 
keyedsum --key-file |input.sexp 
keyedsum --key-file inp|input.sexp 
keyedsum --key-file input.sexp |input.sexp 
keyedsum --check --key-file input.sexp |input.sexp 
keyedsum --key-file input.sexp --pro|--progress 
keyedsum --key-file --|
keyedsum --jobs |0 $(getconf _NPROCESSORS_ONLN) 
keyedsum --jobs --|
keyedsum --jobs 4 |
keyedsum --jobs 4 key |input.sexp 
keyedsum key --jobs |input.sexp 
keyedsum -c |
keyedsum -c key |input.sexp 
keyedsum -c --qu|--quiet 
END

finish
