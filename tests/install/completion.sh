# The bash completion files load, register themselves, offer every option
# the programs accept after "--", and complete file names only where the
# programs take them.  keyedsum's zsh and fish completions name every
# option too; fish's is driven like bash's where fish is installed, zsh's
# is checked for its syntax where zsh is.
. "$(dirname "$0")/common.sh"

cd "$scratch" && touch input.sexp || exit 1

# complete_words FILE WORD...: the candidates for the last word.
complete_words() {
    local file=$1
    shift
    bash --norc --noprofile -c '
        source "$1" || exit 1
        shift
        spec=$(complete -p "$1") || exit 1
        fn=${spec#*-F }
        fn=${fn%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "
        exit 0
    ' complete_words "$file" "$@"
}

ps=$SOURCE_DIR/completions/parenscan
ks=$SOURCE_DIR/completions/keyedsum

# Every option in parenscan --help, plus "--".
want=$({
    "$PARENSCAN" --help | sed -n 's/^  \(--[a-z-]*\) .*/\1/p'
    echo --
} | LC_ALL=C sort | tr '\n' ' ')
[ "$want" != "-- " ] || fail "no options found in parenscan --help"
# Every option in keyedsum --help ("--key-file=" with its "=").
ks_want=$("$KEYEDSUM" --help | sed -n 's/^  \(--[a-z-]*=\{0,1\}\)[ A-Z].*/\1/p' |
    LC_ALL=C sort | tr '\n' ' ')
case $ks_want in *--check*--key-file=*) ;; *) fail "keyedsum --help lists no options: $ks_want" ;; esac

while IFS='|' read -r file words expected; do
    # shellcheck disable=SC2086
    got=$(complete_words "$file" $words "") || fail "completion failed for: $words"
    expect_eq "completion of '$words ...'" "$expected" "$got"
done <<END
$ps|parenscan|input.sexp 
$ps|parenscan --verbose|input.sexp 
$ps|parenscan input.sexp|input.sexp 
$ps|parenscan --help|
$ks|keyedsum|
$ks|keyedsum --binary|
$ks|keyedsum --|
$ks|keyedsum key|input.sexp 
$ks|keyedsum --binary key input.sexp|input.sexp 
$ks|keyedsum -- key|input.sexp 
$ks|keyedsum --version|
$ks|keyedsum --help|
$ks|keyedsum --check key|input.sexp 
$ks|keyedsum --check --quiet -- key|input.sexp 
$ks|keyedsum --key-file=k|input.sexp 
$ks|keyedsum --tag --key-file=k input.sexp|input.sexp 
$ks|keyedsum --key-file = k|input.sexp 
$ks|keyedsum --key-file = k --zero|input.sexp 
$ks|keyedsum --jobs=4 --progress key|input.sexp 
$ks|keyedsum --jobs = 4 key|input.sexp 
$ks|keyedsum --jobs=4 --key-file=k|input.sexp 
$ks|keyedsum --jobs|input.sexp 
END

while IFS='|' read -r file words expected; do
    # shellcheck disable=SC2086
    got=$(complete_words "$file" $words) || fail "completion failed for: $words"
    expect_eq "completion of '$words'" "$expected" "$got"
done <<END
$ps|parenscan --|$want
$ps|parenscan --de|--decimal 
$ps|parenscan -- --|
$ps|parenscan input.sexp --|
$ks|keyedsum --|$ks_want
$ks|keyedsum --binary --|$ks_want
$ks|keyedsum --key-file=k --|$ks_want
$ks|keyedsum key --|
$ks|keyedsum -- --|
$ks|keyedsum --che|--check 
$ks|keyedsum --ke|--keep-going --key-file= 
$ks|keyedsum --key-file=in|--key-file=input.sexp 
$ks|keyedsum --check --key-file = in|input.sexp 
$ks|keyedsum --key-file =|input.sexp 
$ks|keyedsum --jobs=|--jobs=0 --jobs=$(getconf _NPROCESSORS_ONLN) 
$ks|keyedsum --jobs =|0 $(getconf _NPROCESSORS_ONLN) 
$ks|keyedsum --pro|--progress 
END

# zsh and fish: every option of keyedsum --help ("--key-file=" and
# "--jobs=" with their "=", which fish offers as words of their own).  Both
# shells know "--" for themselves.
for file in "$SOURCE_DIR/completions/_keyedsum" "$SOURCE_DIR/completions/keyedsum.fish"; do
    for opt in $ks_want; do
        [ "$opt" = -- ] && continue
        case $file in
        *.fish) grep -Eq -- "(-l ${opt#--}( |\$)|-a ${opt}( |\$))" "$file" ;;
        *) grep -Fq -- "$opt[" "$file" ;;
        esac || fail "$(basename "$file") does not offer $opt"
    done
done
if command -v zsh >/dev/null; then
    zsh -n "$SOURCE_DIR/completions/_keyedsum" || fail "_keyedsum: zsh finds it faulty"
fi
if command -v fish >/dev/null; then
    fish -n "$SOURCE_DIR/completions/keyedsum.fish" || fail "keyedsum.fish: fish finds it faulty"
    nproc=$(getconf _NPROCESSORS_ONLN)
    while IFS='|' read -r line expected; do
        got=$(fish --no-config -c 'source $argv[1]; complete -C $argv[2]' \
            "$SOURCE_DIR/completions/keyedsum.fish" "$line" | cut -f1 | LC_ALL=C sort | tr '\n' ' ')
        expect_eq "fish completion of '$line'" "$expected" "$got"
    done <<END
keyedsum |
keyedsum --j|--jobs= 
keyedsum --jobs=|--jobs=0 --jobs=$nproc 
keyedsum --ke|--keep-going --key-file= 
keyedsum --key-file=in|--key-file=input.sexp 
keyedsum --key-file=k |input.sexp 
keyedsum --binary --pro|--progress 
keyedsum key |input.sexp 
keyedsum key --b|
keyedsum -- |
keyedsum -- --bin|
keyedsum -- key |input.sexp 
keyedsum --help |
END
fi

finish
