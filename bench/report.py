"""Reporting for bench/run: what machine and tools a run had, the tables it
prints, and bench/RESULTS.md."""

import dataclasses
import datetime
import os
import platform
import re
import subprocess

from measure import RSS_FLAT_KIB, RSS_LIMIT_KIB, SetupError


@dataclasses.dataclass
class RunInfo:
    mode: str  # " --quick", or "" for a full run
    date: str
    pairs: int
    machine: dict  # label -> text, in the order of the report
    checks: list = dataclasses.field(default_factory=list)  # what the warm-ups confirmed
    problems: list = dataclasses.field(default_factory=list)
    ok: bool = False


def first_line(argv):
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return "unknown"
    lines = done.stdout.decode("utf-8", "replace").strip().splitlines()
    return lines[0] if lines else "unknown"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def revision(repo):
    """The commit measured, and whether the tools' sources differ from it."""
    try:
        head = subprocess.run(
            ["git", "-C", repo, "rev-parse", "--short", "HEAD"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
        )
        dirty = subprocess.run(
            ["git", "-C", repo, "status", "--porcelain", "--", "inspect", "libkeyedsum", "keyedsum", "CMakeLists.txt"],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
    except OSError:
        return "unknown"
    if head.returncode != 0:
        return "unknown (not a git checkout)"
    text = head.stdout.decode().strip()
    return text + (" with uncommitted changes to the tools" if dirty.stdout.strip() else "")


def describe(repo, quick, pairs, cache, peers, probe_name):
    """The run's date and the machine and tools it measures on."""
    compiler = cache.get("CMAKE_CXX_COMPILER")
    machine = {
        "Revision": revision(repo),
        "CPU": cpu_model(),
        "Cores": str(os.cpu_count()),
        "Kernel": platform.system() + " " + platform.release(),
        "Compiler": first_line([compiler, "--version"]) if compiler else "unknown",
        "Build type": cache.get("CMAKE_BUILD_TYPE") or "unknown",
        "openssl": first_line([peers["openssl"], "version"]),
        "xxd": first_line([peers["xxd"], "-v"]),
        "sha256sum": first_line([peers["sha256sum"], "--version"]),
        "Peak RSS": probe_name,
        "Load average (1 min)": "%.2f" % os.getloadavg()[0],
    }
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return RunInfo(mode=" --quick" if quick else "", date=date, pairs=pairs, machine=machine)


def shown(path, repo):
    """A binary's name as it appears in RESULTS.md: relative to the
    repository when it lives there, else its bare name."""
    real = os.path.realpath(path)
    if real.startswith(os.path.realpath(repo) + os.sep):
        return os.path.relpath(real, os.path.realpath(repo))
    return os.path.basename(path)


def fmt_ratio(x, target=None):
    if x != x or x == float("inf"):
        return "n/a"
    # A figure just over its target must not print as equal to it.
    if target is not None and x > target and round(x, 3) <= target:
        return "%.4f" % x
    return "%.3f" % x


def target_text(case):
    if case.target is None:
        return "none"
    return ("CPU <= %.2f" if case.judge_cpu else "<= %.2f") % case.target


TIME_HEADER = ["case", "ours s", "peer s", "wall ratio", "CPU ratio", "wall range", "target", "cores", "result"]
RSS_HEADER = ["tool", "small input", "peak KiB", "large input", "peak KiB", "growth KiB", "target", "result"]


def table_rows(cases):
    rows = []
    for case in cases:
        r = case.result
        verdict = "PASS" if r.passed else "FAIL"
        if not case.judged:
            verdict = "reported" if r.passed else "FAIL"
        rows.append(
            [
                "(%s) %s" % (case.id, case.title),
                "%.3f" % r.ours_s,
                "%.3f" % r.peer_s,
                fmt_ratio(r.wall, None if case.judge_cpu else case.target),
                fmt_ratio(r.cpu, case.target if case.judge_cpu else None),
                "%s-%s" % (fmt_ratio(r.low), fmt_ratio(r.high)),
                target_text(case),
                str(case.cores),
                verdict,
            ]
        )
    return rows


def kib(x):
    return "n/a" if x is None else "%d" % x


def rss_rows(items):
    rows = []
    for item in items:
        r = item.result
        growth = "n/a" if r.small is None or r.large is None else "%+d" % (r.large - r.small)
        target = ("< %d, flat within %d" % (RSS_LIMIT_KIB, RSS_FLAT_KIB)) if item.flat else ("< %d" % item.limit)
        rows.append(
            [
                item.tool,
                item.small_name,
                kib(r.small),
                item.large_name,
                kib(r.large),
                growth,
                target,
                "PASS" if r.passed else "FAIL",
            ]
        )
    return rows


def text_table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    lines = ["  ".join(str(cell).ljust(w) for cell, w in zip(header, widths)).rstrip()]
    lines.append("  ".join("-" * w for w in widths))
    for row in rows:
        lines.append("  ".join(str(cell).ljust(w) for cell, w in zip(row, widths)).rstrip())
    return "\n".join(lines)


def md_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    for row in rows:
        lines.append("| " + " | ".join(str(c).replace("|", "\\|") for c in row) + " |")
    return "\n".join(lines)


def show_command(argv, display):
    words = [display.get(argv[0], os.path.basename(argv[0]))]
    rest = argv[1:]
    files = [w for w in rest if w.split(os.sep)[0] in ("small", "large", "huge", "m")]
    if len(files) > 3:
        first = rest.index(files[0])
        rest = rest[:first] + [files[0], "...", files[-1]] + rest[first + len(files) :]
    for word in rest:
        words.append(word if re.match(r"^[A-Za-z0-9_./:=+-]+$", word) else "'%s'" % word)
    return " ".join(words)


def verdict(info):
    return "all targets hold" if info.ok else "at least one target or check fails"


def print_summary(info, cases, rss_items):
    print()
    if cases:
        print(text_table(TIME_HEADER, table_rows(cases)))
        print()
    if rss_items:
        print(text_table(RSS_HEADER, rss_rows(rss_items)))
        print()
    for line in info.problems:
        print("FAILED: " + line)
    print(verdict(info))


@dataclasses.dataclass
class BaseRun:
    """The figures of an earlier RESULTS.md, shown beside a new run's."""

    label: str  # its revision and date
    wall: dict  # case name -> wall ratio, as printed
    cpu: dict  # case name -> CPU ratio, as printed


def read_base(path):
    try:
        with open(path) as f:
            text = f.read()
    except OSError as e:
        raise SetupError("cannot read %s: %s" % (path, e))
    revision = re.search(r"^- Revision: (.*)$", text, re.M)
    date = re.search(r"on (\d{4}-\d\d-\d\d \d\d:\d\d UTC)", text)
    label = "%s, %s" % (revision.group(1) if revision else "unknown revision", date.group(1) if date else "undated")
    wall, cpu = {}, {}
    # The rows of its time table: | case | ours s | peer s | wall ratio | CPU ratio | ...
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
        if len(cells) >= 5 and cells[0].startswith("(") and re.match(r"^[0-9.]+$|^n/a$", cells[3]):
            wall.setdefault(cells[0], cells[3])
            cpu.setdefault(cells[0], cells[4])
    return BaseRun(label=label, wall=wall, cpu=cpu)


def table_section(title, header, rows, commands):
    return ["## " + title, "", md_table(header, rows), "", "Commands (in the input folder):", ""] + commands + [""]


def with_base(header, rows, base):
    """The time table with the base run's wall and CPU ratios after this
    run's own."""
    if base is None:
        return header, rows
    at = header.index("CPU ratio") + 1
    header = header[:at] + ["base wall", "base CPU"] + header[at:]
    rows = [row[:at] + [base.wall.get(row[0], "-"), base.cpu.get(row[0], "-")] + row[at:] for row in rows]
    return header, rows


def write_results(path, info, cases, rss_items, display, base=None):
    out = []
    out.append("# Benchmark results")
    out.append("")
    note = " (inputs at 1/16 of their full size)" if info.mode else ""
    out.append("Written by `bench/run%s` on %s%s. Ratios are ours / peer: lower is better." % (info.mode, info.date, note))
    out.append(
        "Each case runs a warm-up of both commands, then %d pair(s) that alternate which command goes first;"
        " the wall ratio is the median of the per-pair wall-time ratios and the CPU ratio the median of the"
        " per-pair user+system time ratios.  Inputs are generated with fixed seeds and sit in the page cache;"
        " output goes to /dev/null." % info.pairs
    )
    out.append("")
    out.append("## Machine and tools")
    out.append("")
    for label, value in info.machine.items():
        out.append("- %s: %s" % (label, value))
    out.append("")
    if cases:
        commands = []
        for case in cases:
            commands.append("- (%s) ours: `%s`" % (case.id, show_command(case.ours, display)))
            commands.append("  peer: `%s`" % show_command(case.peer, display))
        header, rows = with_base(TIME_HEADER, table_rows(cases), base)
        if base is not None:
            out.append("The base columns are the ratios of the same cases in the run of %s (`-` where it had no such case)." % base.label)
            out.append("")
        out += table_section("Time", header, rows, commands)
    if rss_items:
        commands = [
            "- `%s` and `%s`" % (show_command(item.small, display), show_command(item.large, display))
            for item in rss_items
        ]
        out += table_section("Peak resident set", RSS_HEADER, rss_rows(rss_items), commands)
    out.append("## Checks")
    out.append("")
    for line in info.checks:
        out.append("- " + line)
    for line in info.problems:
        out.append("- FAILED: " + line)
    out.append("")
    out.append("Overall: %s." % verdict(info))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
