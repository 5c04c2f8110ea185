# The bash completion files load, register themselves, offer every option
# the programs accept after "--", and complete file names only where the
# programs take them.  The bash, zsh and fish files all know every option
# that the manual pages describe.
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

# complete_line FILE LINE: the candidates for the end of LINE, split into
# words as bash splits a command line for completion, at the characters of
# its default COMP_WORDBREAKS: "=" and ":" are words of their own (a run of
# them one word), blanks only separate.
complete_line() {
    local file=$1 line=$2 breaks word="" in_breaks=0 ch i
    breaks=$(bash --norc --noprofile -c 'printf %s "$COMP_WORDBREAKS"')
    local -a words=()
    for ((i = 0; i < ${#line}; i++)); do
        ch=${line:i:1}
        if [[ $ch == [[:blank:]] ]]; then
            [[ -n $word ]] && words+=("$word")
            word="" in_breaks=0
        elif [[ $breaks == *"$ch"* ]]; then
            ((in_breaks)) || { [[ -n $word ]] && words+=("$word"); word=""; }
            word+=$ch in_breaks=1
        else
            ((in_breaks)) && { words+=("$word"); word=""; }
            word+=$ch in_breaks=0
        fi
    done
    words+=("$word")
    complete_words "$file" "${words[@]}"
}

ps=$SOURCE_DIR/completions/parenscan
ks=$SOURCE_DIR/completions/keyedsum

# Every option in parenscan --help, plus "--": an option with a value as
# far as its '=' (--skip=), one whose value may be left out both ways.
want=$({
    "$PARENSCAN" --help | sed -nE 's/^  (--[a-z-]+)\[=[A-Z]+\].*/\1\n\1=/p;t
        s/^  (--[a-z-]+=)[A-Z]+.*/\1/p;t
        s/^  (--[a-z-]+)( .*)?$/\1/p'
    echo --
} | LC_ALL=C sort | tr '\n' ' ')
[ "$want" != "-- " ] || fail "no options found in parenscan --help"
# Every option in keyedsum --help ("--key-file=" with its "=").
ks_want=$("$KEYEDSUM" --help | sed -n 's/^  \(-[a-z], \)\{0,1\}\(--[a-z-]*=\{0,1\}\)[ A-Z].*/\2/p' |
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
$ps|parenscan --skip|
$ps|parenscan --length 4|input.sexp 
$ps|parenscan --skip=4|input.sexp 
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
$ks|keyedsum --jobs|0 $(getconf _NPROCESSORS_ONLN) 
$ks|keyedsum --key-file|input.sexp 
$ks|keyedsum --check --key-file|input.sexp 
$ks|keyedsum --key-file k|input.sexp 
$ks|keyedsum --key-file k --zero|input.sexp 
$ks|keyedsum --key-file k -- input.sexp|input.sexp 
$ks|keyedsum --jobs 4|
$ks|keyedsum --jobs 4 key|input.sexp 
$ks|keyedsum --jobs 4 --key-file k|input.sexp 
$ks|keyedsum --key-file k --jobs|0 $(getconf _NPROCESSORS_ONLN) 
$ks|keyedsum key --jobs|input.sexp 
$ks|keyedsum key --key-file|input.sexp 
$ks|keyedsum -c|
$ks|keyedsum -c key|input.sexp 
END

while IFS='|' read -r file words expected; do
    # shellcheck disable=SC2086
    got=$(complete_words "$file" $words) || fail "completion failed for: $words"
    expect_eq "completion of '$words'" "$expected" "$got"
done <<END
$ps|parenscan --|$want
$ps|parenscan --de|--decimal 
$ps|parenscan --sk|--skip= 
$ps|parenscan --color=|--color=always --color=auto --color=never 
$ps|parenscan --color=al|--color=always 
$ps|parenscan --skip 4 --st|--strict 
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
$ks|keyedsum --key-file in|input.sexp 
$ks|keyedsum --key-file input.sexp --pro|--progress 
$ks|keyedsum --jobs 4 --pro|--progress 
$ks|keyedsum --jobs 0|0 
$ks|keyedsum -c --q|--quiet 
$ks|keyedsum -c key --|
END

# The same under bash's default COMP_WORDBREAKS, which splits a word at "=":
# the completion replaces the part after it.
while IFS='|' read -r file line expected; do
    got=$(complete_line "$file" "$line") || fail "completion failed for: $line"
    expect_eq "completion of '$line' split at COMP_WORDBREAKS" "$expected" "$got"
done <<END
$ps|parenscan --color=|always auto never 
$ps|parenscan --color=al|always 
$ps|parenscan --color=never --verbose --color=n|never 
$ps|parenscan --color=always --st|--strict 
$ps|parenscan --color=always |input.sexp 
$ps|parenscan input.sexp --color=|
$ps|parenscan --skip=|
$ps|parenscan --skip=4|
$ps|parenscan --skip=4 --st|--strict 
$ps|parenscan --length=4 --skip 2 |input.sexp 
$ps|parenscan --help --color=|
$ks|keyedsum --key-file=in|input.sexp 
$ks|keyedsum --jobs=4 --key-file=in|input.sexp 
END

for program in parenscan keyedsum; do
    options=$(manual_options "$SOURCE_DIR/man/$program.1")
    [ -n "$options" ] || fail "no options found in $program.1"
    for opt in $options; do
        where="named in the OPTIONS of man/$program.1"
        grep -qF -- "$opt" "$SOURCE_DIR/completions/$program" ||
            fail "completions/$program (bash) does not offer $opt, $where"
        # An _arguments spec: --opt[...], --opt=[...], --opt+[...], --opt-[...]
        # or {-o,--opt}'[...]'.
        grep -qE -- "$opt(\[|=|\+|-\[|\}|,)" "$SOURCE_DIR/completions/_$program" ||
            fail "completions/_$program (zsh) has no _arguments spec for $opt, $where"
        grep -qE -- "-l ${opt#--}( |\$)" "$SOURCE_DIR/completions/$program.fish" ||
            fail "completions/$program.fish has no 'complete ... -l ${opt#--}', $where"
    done
done

finish
