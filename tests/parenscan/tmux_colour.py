# parenscan on a real terminal: runs it in a tmux pane and reads the screen
# back with capture-pane -e, to see where the colours fall, cell by cell.
# Exit status 77 (skipped) when tmux is not installed.
#
# Usage: tmux_colour.py PARENSCAN
import os
import re
import shutil
import subprocess
import sys
import tempfile

PARENSCAN = os.path.abspath(sys.argv[1])
if not shutil.which("tmux"):
    print("tmux is not installed")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="parenscan-tmux-")
sockets = iter(range(1000))
socket = None
sample = os.path.join(work, "bang.sexp")
with open(sample, "wb") as f:
    f.write(b"()!()")
failures = []


def tmux(*args, **kw):
    return subprocess.run(["tmux", "-S", socket, "-f", "/dev/null"] + list(args), check=True, **kw)


def screen(command):
    """The pane's lines after command ran in it, with the escapes that
    capture-pane -e gives for each change of attributes."""
    # A server of its own each time: one that is going away cannot take a
    # new session. The pane stays open after the command, so that it can be
    # read; the signal says when it has finished.
    global socket
    socket = os.path.join(work, "socket%d" % next(sockets))
    script = "%s; tmux -S %s wait-for -S done; sleep 60" % (command, socket)
    tmux("new-session", "-d", "-x", "100", "-y", "20", "sh", "-c", script)
    try:
        tmux("wait-for", "done", timeout=20)
        out = tmux("capture-pane", "-p", "-e", stdout=subprocess.PIPE).stdout
    finally:
        tmux("kill-server")
    return out.decode().split("\n")


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(line):
    """(character, attributes) for each column of a captured line, where the
    attributes are a set such as {"fg36", "bold", "reverse", "dim"}."""
    attrs = set()
    out = []
    pos = 0
    for m in SGR.finditer(line):
        out += [(ch, frozenset(attrs)) for ch in line[pos : m.start()]]
        pos = m.end()
        codes = [int(c) if c else 0 for c in m.group(1).split(";")]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                attrs = set()
            elif c == 1:
                attrs.add("bold")
            elif c == 2:
                attrs.add("dim")
            elif c == 7:
                attrs.add("reverse")
            elif c == 22:
                attrs -= {"bold", "dim"}
            elif c == 27:
                attrs.discard("reverse")
            elif c == 39:
                attrs = {a for a in attrs if not a.startswith("fg")}
            elif 30 <= c <= 37 or 90 <= c <= 97:
                attrs = {a for a in attrs if not a.startswith("fg")} | {"fg%d" % c}
            elif c == 38 and i + 2 < len(codes) and codes[i + 1] == 5:
                attrs = {a for a in attrs if not a.startswith("fg")} | {"fg256:%d" % codes[i + 2]}
                i += 2
            i += 1
    out += [(ch, frozenset(attrs)) for ch in line[pos:]]
    return out


def text(line):
    return "".join(ch for ch, _ in cells(line))


def expect(what, ok):
    if not ok:
        failures.append(what)


plain = subprocess.run([PARENSCAN, sample], stdout=subprocess.PIPE, check=True).stdout.decode().split("\n")[:-1]

# auto on a terminal: coloured, in the same columns as the plain dump.
lines = screen("env -u NO_COLOR %s %s" % (PARENSCAN, sample))
shown = [text(l).rstrip() for l in lines[: len(plain)]]
expect("auto on a pane: the same text as the plain dump: %r" % shown, shown == [p.rstrip() for p in plain])
row, carets, error, second = (cells(l) for l in lines[:4])


def attrs_at(line, col):
    return line[col - 1][1] if col <= len(line) else frozenset()


for col in range(1, 9):
    expect("offset column %d dim" % col, "dim" in attrs_at(row, col))
# "28" and "29" printable, cyan; "21" under the caret in reverse video.
for col in (11, 12, 14, 15):
    expect("hex column %d cyan" % col, "fg36" in attrs_at(row, col) and "reverse" not in attrs_at(row, col))
for col in (17, 18):
    expect("hex column %d reversed" % col, "reverse" in attrs_at(row, col))
# The text column: "(" and ")" cyan, "!" reversed, the bars plain.
expect("text column '(' cyan", row[61][0] == "(" and "fg36" in row[61][1])
expect("text column '!' reversed", row[63][0] == "!" and "reverse" in row[63][1])
expect("bars plain", row[60][1] == frozenset() and row[64][1] == frozenset())
# Both carets bold red, the blanks around them plain.
caret_cols = [i + 1 for i, (ch, _) in enumerate(carets) if ch == "^"]
expect("carets at columns 17 and 64: %r" % caret_cols, caret_cols == [17, 64])
for col in caret_cols:
    expect("caret at %d bold red" % col, {"bold", "fg31"} <= attrs_at(carets, col))
expect("error line bold red", all({"bold", "fg31"} <= a for ch, a in error[10:] if ch != " "))
expect("error line text", text(lines[2]).rstrip() == "          Error: bad character detected")
expect("next row cyan bytes", "fg36" in attrs_at(second, 20) and "reverse" not in attrs_at(second, 20))

# NO_COLOR, --color=never, a pipe, and a terminal that TERM does not name
# or calls dumb (as GNU grep and ls take it): not one attribute on the screen.
for name, command in (
    ("NO_COLOR", "env NO_COLOR=1 %s %s" % (PARENSCAN, sample)),
    ("never", "env -u NO_COLOR %s --color=never %s" % (PARENSCAN, sample)),
    ("piped", "env -u NO_COLOR %s %s | cat" % (PARENSCAN, sample)),
    ("TERM unset", "env -u NO_COLOR -u TERM %s %s" % (PARENSCAN, sample)),
    ("TERM empty", "env -u NO_COLOR TERM= %s --color=auto %s" % (PARENSCAN, sample)),
    ("TERM=dumb", "env -u NO_COLOR TERM=dumb %s %s" % (PARENSCAN, sample)),
):
    lines = screen(command)
    expect("%s: no escapes" % name, not any("\x1b" in l for l in lines))
    expect("%s: the plain dump" % name, [l.rstrip() for l in lines[: len(plain)]] == [p.rstrip() for p in plain])

# --color=always wins over NO_COLOR and a dumb terminal.
lines = screen("env NO_COLOR=1 %s --color=always %s" % (PARENSCAN, sample))
expect("always over NO_COLOR", "reverse" in attrs_at(cells(lines[0]), 17))
lines = screen("env -u NO_COLOR TERM=dumb %s --color=always %s" % (PARENSCAN, sample))
expect("always over TERM=dumb", "reverse" in attrs_at(cells(lines[0]), 17))

shutil.rmtree(work, ignore_errors=True)
for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
