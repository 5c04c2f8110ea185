#!/usr/bin/env python3
"""Runs the commands of README.md, so that the README cannot drift from the tree.

    run_readme.py README SOURCE_DIR PROGRAM...

The source tree is copied into a scratch directory, which is where the
commands run, in order and in one bash session (so that "cd" and "export"
carry over), with HOME in the scratch directory as well and the directories
of the given PROGRAMs first on PATH.

What counts as a command:
- Shell blocks: indented code blocks, and fenced ones marked sh, shell, bash
  or console.  Other fenced blocks (c, cmake, text...) are not run.
- In a block where some line begins with "$ ", those lines are the commands,
  and the lines after each, up to the next "$ ", are its expected output:
  standard output and standard error together, with the home directory
  written "~" and trailing empty lines ignored.  Its exit status is not
  checked, as a terminal does not show it.
- In any other block, each line is a command (a trailing backslash joins the
  next line) that must exit with status 0; "#" lines are comments.
- Not run: a command that begins with "sudo", and every block that follows
  an HTML comment beginning "not run by the readme test:" (which says why),
  with only blank lines between the two.
- Run though a reader does not see them: the lines of an HTML comment that
  begins "readme test setup:", each a command that must succeed, where the
  comment stands.  They make the files that an example takes for granted.

The first failing command of the second kind ends the run, since the later
ones build on it; output mismatches are all reported.

Fenced blocks marked c are compiled (not linked), each with cc as C99 and with
c++ as C++11, against the header of the copied tree: the library is for both
languages, and an example must not need what only one of them allows.
"""

import dataclasses
import os
import re
import shutil
import subprocess
import sys
import tempfile

SHELL_INFO = {"sh", "shell", "bash", "console"}
SKIP_MARK = re.compile(r"^\s*<!--\s*not run by the readme test:")
SETUP_MARK = re.compile(r"^\s*<!--\s*readme test setup:(.*)$")
FENCE = re.compile(r"^\s*(```+|~~~+)\s*([\w+-]*)")
# How a C example is compiled, in each language it must be valid in.
EXAMPLE_COMPILERS = (("C99", ["cc", "-std=c99", "-x", "c"]),
                     ("C++11", ["c++", "-std=c++11", "-x", "c++"]))
# Left out of the copy: build trees and version control.
NOT_COPIED = re.compile(r"^(build.*|out|\.git|\.cache)$")


@dataclasses.dataclass
class Command:
    line: int  # in README
    text: str
    expected: list | None  # output lines, or None when only the status counts
    skip: str = ""  # why it is not run
    stray: bool = False  # a line of output with no command before it


def shell_blocks(lines, c_blocks=None):
    """(first line number, lines, skipped) for each shell block, in order;
    (first line number, text) of each C block appended to c_blocks."""
    blocks = []
    skip_next = False
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            marker, info = fence.group(1), fence.group(2).lower()
            body_start = i + 1
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(marker):
                i += 1
            if info in SHELL_INFO:
                blocks.append((body_start + 1, lines[body_start:i], skip_next))
            elif info == "c" and c_blocks is not None:
                c_blocks.append((body_start + 1, "\n".join(lines[body_start:i]) + "\n"))
            skip_next = False
            i += 1
            previous_blank = False
            continue
        setup = SETUP_MARK.match(line)
        if setup:
            # A hidden block of its own: the text after the colon, and the
            # lines up to the end of the comment.
            body = [setup.group(1)]
            while "-->" not in body[-1] and i + 1 < len(lines):
                i += 1
                body.append(lines[i])
            body[-1] = body[-1].split("-->")[0]
            body = [l.strip() for l in body if l.strip()]
            blocks.append((i + 2 - len(body), body, False))
            i += 1
            previous_blank = False
            continue
        if SKIP_MARK.match(line):
            skip_next = True
        elif previous_blank and line.startswith("    ") and line.strip():
            start = i
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                i += 1
            body = lines[start:i]
            while body and not body[-1].strip():
                body.pop()
            blocks.append((start + 1, dedent(body), skip_next))
            skip_next = False
            previous_blank = False
            continue
        elif line.strip():
            skip_next = skip_next and line.lstrip().startswith("<!--")
        previous_blank = not line.strip()
        i += 1
    return blocks


def dedent(body):
    indent = min(len(l) - len(l.lstrip(" ")) for l in body if l.strip())
    return [l[indent:] for l in body]


def commands(blocks):
    result = []
    for first, body, skipped in blocks:
        session = any(l.startswith("$ ") for l in body)
        j = 0
        while j < len(body):
            number, line = first + j, body[j]
            j += 1
            if session:
                if not line.startswith("$ "):
                    # Output with no command before it: the block is broken.
                    result.append(Command(number, line, None, stray=True))
                    continue
                text, expected = line[2:], []
                while j < len(body) and not body[j].startswith("$ "):
                    expected.append(body[j])
                    j += 1
                while expected and not expected[-1].strip():
                    expected.pop()
            else:
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                text, expected = line, None
            while text.endswith("\\") and j < len(body):
                text = text + "\n" + body[j]
                j += 1
            skip = ""
            if skipped:
                skip = "the block is marked not run"
            elif re.match(r"\s*sudo\b", text):
                skip = "needs root"
            result.append(Command(number, text, expected, skip))
    return result


def compile_examples(c_blocks, include_dir):
    """(where, status, compiler output) for each C block in each language."""
    results = []
    for line, text in c_blocks:
        for language, compiler in EXAMPLE_COMPILERS:
            run = subprocess.run(
                compiler + ["-pedantic-errors", "-I", include_dir, "-c", "-o", os.devnull, "-"],
                input=text, capture_output=True, text=True, check=False)
            results.append((f"README.md:{line}: the C example, as {language}", run.returncode,
                            run.stdout + run.stderr))
    return results


def copy_tree(source, target):
    def ignore(directory, names):
        if os.path.samefile(directory, source):
            return [n for n in names if NOT_COPIED.match(n)]
        return []

    shutil.copytree(source, target, symlinks=True, ignore=ignore)


def driver_script(cmds, results):
    """One bash script that runs the commands and records each one's output
    and status; a failing status-checked command ends it."""
    parts = ["set +e"]
    for n, cmd in enumerate(cmds):
        if cmd.skip or cmd.stray:
            continue
        out = os.path.join(results, f"{n}.out")
        status = os.path.join(results, f"{n}.status")
        parts.append("{\n" + cmd.text + "\n} </dev/null >" + shlex(out) + " 2>&1")
        parts.append(f"echo $? > {shlex(status)}")
        if cmd.expected is None:
            parts.append(f'[ "$(cat {shlex(status)})" = 0 ] || exit 0')
    return "\n".join(parts) + "\n"


def shlex(path):
    return "'" + path.replace("'", "'\\''") + "'"


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: run_readme.py README SOURCE_DIR PROGRAM...")
    readme, source, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    c_blocks = []
    with open(readme, encoding="utf-8") as f:
        cmds = commands(shell_blocks(f.read().split("\n"), c_blocks))

    scratch = tempfile.mkdtemp(prefix="tarnwick-readme.")
    try:
        work, home, results = (os.path.join(scratch, d) for d in ("src", "home", "results"))
        copy_tree(source, work)
        os.mkdir(home)
        os.mkdir(results)
        env = dict(os.environ)
        for name in ("MANPATH", "XDG_DATA_DIRS", "CMAKE_PREFIX_PATH", "PKG_CONFIG_PATH",
                     "LD_LIBRARY_PATH", "SOURCE_DATE_EPOCH"):
            env.pop(name, None)
        env["HOME"] = home
        dirs = [os.path.dirname(os.path.abspath(p)) for p in programs]
        env["PATH"] = os.pathsep.join(dirs + [env.get("PATH", "/usr/bin:/bin")])
        subprocess.run(["bash", "--norc", "--noprofile", "-c", driver_script(cmds, results)],
                       cwd=work, env=env, stdin=subprocess.DEVNULL, check=False)
        compiled = compile_examples(c_blocks, os.path.join(work, "libkeyedsum", "include"))
        return report(cmds, results, home, compiled)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def report(cmds, results, home, compiled):
    ran = failed = skipped = 0
    for n, cmd in enumerate(cmds):
        where = f"README.md:{cmd.line}: {cmd.text}"
        if cmd.stray:
            print(f"FAIL (output before the block's first command): {where}")
            failed += 1
            continue
        if cmd.skip:
            print(f"not run ({cmd.skip}): {where}")
            skipped += 1
            continue
        try:
            with open(os.path.join(results, f"{n}.status")) as f:
                status = int(f.read())
            with open(os.path.join(results, f"{n}.out"), encoding="utf-8", errors="replace") as f:
                output = f.read()
        except FileNotFoundError:
            print(f"not reached: {where}")
            failed += 1
            continue
        ran += 1
        if cmd.expected is None:
            if status != 0:
                print(f"FAIL (status {status}): {where}\n{tail(output)}")
                failed += 1
            else:
                print(f"ok: {where}")
            continue
        got = output.replace(home, "~").rstrip("\n").split("\n") if output.strip("\n") else []
        if got != cmd.expected:
            print(f"FAIL (output): {where}")
            print("  expected:\n" + "".join(f"    |{l}\n" for l in cmd.expected), end="")
            print("  got:\n" + "".join(f"    |{l}\n" for l in got), end="")
            failed += 1
        else:
            print(f"ok: {where}")
    for where, status, output in compiled:
        if status != 0:
            print(f"FAIL (status {status}): {where}\n{tail(output)}")
            failed += 1
        else:
            print(f"ok: {where}")
    print(f"readme: {ran} commands run, {len(compiled)} compilations, {skipped} not run, "
          f"{failed} failed")
    return 1 if failed else 0


def tail(text, lines=30):
    return "\n".join("    " + l for l in text.rstrip("\n").split("\n")[-lines:])


if __name__ == "__main__":
    sys.exit(main())
