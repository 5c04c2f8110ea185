# The zsh completion functions, as a person sees them: zsh in a terminal
# (tmux), compinit with completions/ on the fpath, a word typed and Tab.
# Options are offered only in front of the operands, never a key, and file
# names where files go.
. "$(dirname "$0")/common.sh"

command -v zsh >/dev/null || skip "zsh is not installed"
command -v tmux >/dev/null || skip "tmux is not installed"

for program in parenscan keyedsum; do
    file=$SOURCE_DIR/completions/_$program
    zsh -n "$file" 2>"$scratch/zsh.log" || {
        cat "$scratch/zsh.log" >&2
        fail "_$program does not parse"
    }
    expect_eq "_$program: first line" "#compdef $program" "$(head -n 1 "$file")"
done

mkdir "$scratch/cwd" && touch "$scratch/cwd/input.sexp" || exit 1
# A server of our own, its socket in the scratch directory, so that nothing
# of a user's tmux is touched and nothing is left behind.
tmux_() { tmux -S "$scratch/tmux" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
tmux_ new-session -d -s zsh -x 160 -y 40 -c "$scratch/cwd" "env -i TERM=xterm HOME=$scratch PATH=$PATH zsh -f" ||
    skip "tmux cannot start a session here"

screen() { tmux_ capture-pane -p -t zsh | sed 's/[[:space:]]*$//' | sed '/^$/d'; }
# wait_for REGEX: until the screen shows REGEX, for at most ten seconds.
wait_for() {
    local i
    for i in $(seq 100); do
        screen | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
tmux_ send-keys -t zsh "PS1='%% '; fpath=($SOURCE_DIR/completions \$fpath)" Enter
tmux_ send-keys -t zsh "autoload -U compinit; compinit -u -D; zstyle ':completion:*' format '<%d>'" Enter
tmux_ send-keys -t zsh "zstyle ':completion:*' verbose no; print ready" Enter
wait_for '^ready$' || {
    screen >&2
    fail "zsh did not start"
    finish
}

# line|what the screen shows after Tab: the completed line (a single
# candidate), the candidates, or the heading of what is asked for (<key>, or
# <`file'> when no file matches, or <no more arguments>); "-" for nothing
# at all.  Trailing blanks
# of the screen are not seen.
while IFS='|' read -r line want; do
    tmux_ send-keys -t zsh C-c
    tmux_ send-keys -t zsh "clear" Enter
    wait_for '^%$' || fail "no prompt before '$line'"
    tmux_ send-keys -t zsh -l "$line"
    tmux_ send-keys -t zsh Tab
    if [ "$want" = - ]; then
        sleep 1
        expect_eq "zsh completion of '$line'" "% $line" "$(screen)"
    elif ! wait_for "$want"; then
        screen | sed 's/^/    /' >&2
        fail "zsh completion of '$line': the screen does not show /$want/"
    fi
done <<'END'
parenscan --de|^% parenscan --decimal$
parenscan --|--assume-hex +--color +--help
parenscan --color=a|^always +auto$
parenscan --skip |^<offset>$
parenscan --skip 10 inp|^% parenscan --skip 10 input\.sexp$
parenscan --verbose inp|^% parenscan --verbose input\.sexp$
parenscan input.sexp --|^<.file'>$
parenscan -- --|^<.file'>$
parenscan --help |^<no more arguments>$
keyedsum |^<key>$
keyedsum --|--keep-going
keyedsum key inp|^% keyedsum key input\.sexp$
keyedsum key --|^<.file'>$
keyedsum --version |^<no more arguments>$
keyedsum -- --bin|^<key>$
keyedsum --binary key input.sexp inp|^% keyedsum --binary key input\.sexp input\.sexp$
keyedsum --key-file=inp|^% keyedsum --key-file=input\.sexp$
keyedsum --key-file=input.sexp inp|^% keyedsum --key-file=input\.sexp input\.sexp$
keyedsum --check |^<key>$
keyedsum --check -- key inp|^% keyedsum --check -- key input\.sexp$
keyedsum --binary --ta|^<key>$
keyedsum --pro|^--progress$
keyedsum --jobs=4 key inp|^% keyedsum --jobs=4 key input\.sexp$
keyedsum --jobs=4 --progress --|--keep-going
keyedsum --key-file inp|^% keyedsum --key-file input\.sexp$
keyedsum --key-file input.sexp inp|^% keyedsum --key-file input\.sexp input\.sexp$
keyedsum --check --key-file input.sexp --qu|^% keyedsum --check --key-file input\.sexp --quiet$
keyedsum --jobs |^<number of jobs>$
keyedsum --jobs 4 |^<key>$
keyedsum --jobs 4 key inp|^% keyedsum --jobs 4 key input\.sexp$
keyedsum -c |^<key>$
keyedsum -c key inp|^% keyedsum -c key input\.sexp$
END

finish
