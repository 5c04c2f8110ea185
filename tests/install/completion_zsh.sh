# The zsh completion functions parse, and declare themselves for their
# commands.  (How zsh then completes needs a terminal; the bash and fish
# tests cover the rules, which all three files follow.)
. "$(dirname "$0")/common.sh"

command -v zsh >/dev/null || skip "zsh is not installed"

for program in parenscan keyedsum; do
    file=$SOURCE_DIR/completions/_$program
    zsh -n "$file" 2>"$scratch/zsh.log" || {
        cat "$scratch/zsh.log" >&2
        fail "_$program does not parse"
    }
    expect_eq "_$program: first line" "#compdef $program" "$(head -n 1 "$file")"
done

finish
