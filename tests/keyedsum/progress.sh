#!/usr/bin/env bash
# keyedsum --progress in a real terminal: a tmux pane, read back with
# capture-pane (the screen as a person sees it) and pipe-pane (every byte
# the programs wrote to it).
#
#   progress.sh KEYEDSUM
#
# Exit status 77 when tmux is not installed (the test is skipped).
set -u
keyedsum=$1
command -v tmux >/dev/null || { echo "tmux not installed"; exit 77; }

scratch=$(mktemp -d)
socket=
stop_terminal() { [ -n "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null; }
trap 'stop_terminal; rm -rf "$scratch" 2>/dev/null' EXIT
mkdir "$scratch/bin"
ln -s "$keyedsum" "$scratch/bin/keyedsum"
cd "$scratch" || exit 1
printf abc >a.txt
# Holes read as zeros, quickly, and take no room on the disk.
truncate -s 64M sparse
sparse60=$(for _ in $(seq 60); do printf 'sparse '; done)
abc_digest=9c196e32dc0175f86f4b1cb89289d6619de6bee699e4c378e68309ed97a1a6ab

failures=0
fail() {
    echo "FAIL ($scenario): $*"
    echo "--- screen:"
    screen
    echo "---"
    failures=$((failures + 1))
}

# A fresh terminal (a tmux server of its own) of 120 columns (or as many as
# the second argument says) for each
# scenario, with a plain interactive shell that finds keyedsum first on its
# PATH; every byte written to the terminal goes to raw.log.
scenarios=0
start() {
    scenario=$1
    local width=${2:-120}
    stop_terminal
    scenarios=$((scenarios + 1))
    socket=$scratch/tmux.$scenarios
    raw=$scratch/raw.$scenarios
    tmux -S "$socket" -f /dev/null new-session -d -s t -x "$width" -y 20 \
        "env -i PATH='$scratch/bin:/usr/bin:/bin' HOME='$scratch' TERM=xterm PS1='$ ' bash --norc --noprofile"
    tmux -S "$socket" pipe-pane -t t -o "cat >>'$raw'"
    started=$(date +%s.%N)
}

type_line() { tmux -S "$socket" send-keys -t t "$1" Enter 2>/dev/null; }
screen() { tmux -S "$socket" capture-pane -p -t t 2>/dev/null | sed -e 's/ *$//' -e '/^$/d'; }
since_start() { echo "$(date +%s.%N) - $started" | bc; }

# Waits (up to 20 s) until the screen shows a line matching the pattern.
wait_for() {
    local i
    for ((i = 0; i < 400; i++)); do
        screen | grep -Eq -- "$1" && return 0
        sleep 0.05
    done
    fail "no line matching '$1' on the screen"
    return 1
}

# Drawings of the line: each one begins with a carriage return and the name.
drawings() { grep -ao $'\rkeyedsum: ' "$raw" | wc -l; }

# Where in raw.log the Nth (default: first) copy of a text begins, and
# whether the line was drawn between two such places.
offset_of() { grep -abo -F -- "$1" "$raw" | sed -n "${2:-1}p" | cut -d: -f1; }
drawn_between() {
    local at
    [ -n "$1" ] && [ -n "$2" ] || return 1
    for at in $(grep -abo $'\rkeyedsum: [0-9]' "$raw" | cut -d: -f1); do
        [ "$at" -gt "$1" ] && [ "$at" -lt "$2" ] && return 0
    done
    return 1
}

# The process of the program the terminal's shell runs.
program_pid() {
    local shell
    shell=$(tmux -S "$socket" display -p -t t '#{pane_pid}' 2>/dev/null)
    pgrep -P "$shell" -x keyedsum
}

# Waits (up to 20 s) until that process is gone.
wait_gone() {
    local i
    for ((i = 0; i < 400; i++)); do
        [ -n "$1" ] && kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    fail "the run did not end"
}

# 1. Shown after half a second, redrawn at most ten times a second, gone at
# the end, leaving only the digest.
start "shown, redrawn, taken down"
type_line "(head -c 3000000 /dev/zero; sleep 1.5) | keyedsum --progress key; echo END \$?"
sleep 0.25
screen | grep -q '^keyedsum:' && fail "the line came before half a second"
# Bytes count when they are hashed, a block at a time: at most a block
# (256 KiB) of what has come may be missing from the line.
wait_for '^keyedsum: 2\.[6-9] MiB, [0-9.]+ [kMG]?B/s$'
wait_for '^END 0$'
elapsed=$(since_start)
screen | grep -q '^keyedsum:' && fail "the line is still there after the run"
screen | grep -qx '[0-9a-f]\{64\}' || fail "no digest line"
[ "$(screen | grep -c .)" -eq 4 ] || fail "other lines than command, digest, END and prompt"
n=$(drawings)
max=$(echo "($elapsed - 0.5) * 10 + 2" | bc | cut -d. -f1)
{ [ "$n" -ge 3 ] && [ "$n" -le "$max" ]; } || fail "$n drawings in $elapsed s (at most $max)"

# 2. A run shorter than half a second shows nothing at all.
start "short run"
type_line "(sleep 0.2; printf abc) | keyedsum --progress key; echo END \$?"
wait_for '^END 0$'
grep -aq 'keyedsum:' "$raw" && fail "the line was drawn in a run of 0.2 s"
screen | grep -qx "$abc_digest" || fail "no digest line"

# 3. Taken down before standard output's line and before a message, both on
# the same terminal; each begins at the left margin with nothing left over.
start "lines and messages"
type_line "(sleep 1.2; printf abc) | keyedsum --progress --keep-going key /dev/stdin missing; echo END \$?"
wait_for '^END 1$'
screen | grep -qx "$abc_digest  /dev/stdin" || fail "the digest line is not whole"
screen | grep -qx "keyedsum: can't open \`missing': No such file or directory" ||
    fail "the message is not whole"
[ "$(drawings)" -ge 1 ] || fail "the line was never drawn"
screen | grep -q '^keyedsum: [0-9]' && fail "the line is still there after the run"

# 4. With a total: the amount of it and the time left.  Interrupted, the
# line goes before the shell's prompt comes back (the terminal itself echoes
# the ^C where the cursor was).  The next command is typed only once the
# run is over: typed while it runs, the terminal echoes it and its newline
# at once, and the cursor leaves the line before the program can erase it.
start "total, interrupted"
type_line "keyedsum --progress key $sparse60 >/dev/null"
wait_for '^keyedsum: [0-9.]+ [KMG]i?B of 3\.8 GiB, [0-9.]+ [kMG]?B/s, [0-9:]+ left$'
pid=$(program_pid)
tmux -S "$socket" send-keys -t t C-c 2>/dev/null
wait_gone "$pid"
type_line "echo END \$?"
wait_for '^END 130$'
screen | grep -q 'keyedsum:' && fail "the line is still there after the interrupt"

# 5. A reader that is gone: the run ends by SIGPIPE, as without --progress,
# and the line goes first.
start "broken pipe"
type_line "(sleep 1.2; printf abc) | keyedsum --progress key /dev/stdin | true; echo END \${PIPESTATUS[1]}"
wait_for '^END 141$'
[ "$(drawings)" -ge 1 ] || fail "the line was never drawn"
screen | grep -q '^keyedsum:' && fail "the line is still there after the run"

# 6. Standard output on the terminal with lines that do not end in a
# newline: the line would be drawn over them, so it is not drawn.
start "zero-terminated lines on the terminal"
type_line "(sleep 0.8; printf abc) | keyedsum --progress --zero key; echo; echo END \$?"
wait_for '^END 0$'
grep -aq 'keyedsum:' "$raw" && fail "the line was drawn over --zero output"

# 7. Drawn again below each line on the same terminal, and after each
# message that took it down: the run waits on FIFOs fed later.
start "drawn again after lines and messages"
rm -f slow1 slow2 slow3
mkfifo slow1 slow2 slow3
type_line "(sleep 0.8; printf abc) | keyedsum --progress --keep-going key /dev/stdin slow1 missing slow2 missing slow3; echo END \$?"
for n in 1 2 3; do (sleep "$(echo "0.8 * $n + 0.8" | bc)"; printf abc >"slow$n") & done
wait_for '^END 1$'
wait
drawn_between "$(offset_of '  /dev/stdin')" "$(offset_of '  slow1')" ||
    fail "not drawn again after the first digest line"
drawn_between "$(offset_of "\`missing'" 1)" "$(offset_of '  slow2')" ||
    fail "not drawn again after the first message"
drawn_between "$(offset_of "\`missing'" 2)" "$(offset_of '  slow3')" ||
    fail "not drawn again after the second message"
screen | grep -q '^keyedsum: [0-9]' && fail "the line is still there after the run"

# 8. Cut to one column less than the terminal's width, so that it never
# wraps: on a terminal of 40 columns it is no longer than 39.
start "cut to the width" 40
type_line "keyedsum --progress key $sparse60 >/dev/null"
wait_for '^keyedsum: [0-9.]+ [KMG]i?B of 3\.8'
line=$(screen | grep '^keyedsum: ' | head -n 1)
[ "${#line}" -le 39 ] || fail "a line of ${#line} characters on 40 columns"
screen | grep -Eq '^(left|[0-9:]+ left)$' && fail "the line wrapped"
tmux -S "$socket" send-keys -t t C-c 2>/dev/null

# 9. A hang-up ends the run with status 129, as without --progress, and the
# line goes first.
start "hang-up"
type_line "keyedsum --progress key $sparse60 >/dev/null; echo END \$?"
wait_for '^keyedsum: [0-9.]+ [KMG]i?B of 3\.8 GiB'
pid=$(program_pid)
if [ -n "$pid" ]; then
    kill -HUP "$pid"
    wait_for '^END 129$'
    screen | grep -q 'keyedsum:' && fail "the line is still there after the hang-up"
else
    fail "no keyedsum process under the terminal's shell"
fi

[ "$failures" -eq 0 ] || exit 1
echo "all scenarios passed"
