"""Measuring for bench/run: the cases and their results as dataclasses, the
timed runs of a pair of commands, the peak resident set of one, and the
building of the tree they measure."""

import ctypes
import dataclasses
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import typing

KIB = 1 << 10
RSS_LIMIT_KIB = 4 * KIB
RSS_FLAT_KIB = 256


class SetupError(Exception):
    pass


def log(text):
    print(text, file=sys.stderr, flush=True)


@dataclasses.dataclass
class TimeResult:
    ours_s: float  # median wall seconds of ours, and of the peer
    peer_s: float
    wall: float  # median of the per-pair wall-time ratios
    cpu: float  # median of the per-pair CPU-time ratios
    low: float  # smallest and largest per-pair wall ratio
    high: float
    passed: bool


@dataclasses.dataclass
class Case:
    """A timed case: our command against a peer's, in the input folder."""

    id: str
    title: str
    ours: list
    peer: list
    target: typing.Optional[float]  # the judged ratio ours / peer must not exceed it; None: report only
    # Given both warm-up outputs, a problem or None; the line it adds to the
    # report's checks when it holds.
    check: typing.Optional[typing.Callable[[str, str], typing.Optional[str]]] = None
    check_text: str = "keyedsum's digest lines equal openssl's HMAC lines"
    statuses: tuple = (0,)  # exit statuses that are not a failure
    judged: bool = True  # False: the figure is reported, only a wrong result fails
    cores: int = 0  # processors the run could use
    judge_cpu: bool = False  # the CPU-time ratio is judged instead of the wall-time one
    # When set, the peer is a measuring command rather than a rival: its
    # standard output gives the seconds it stands for (its wall and CPU time).
    peer_seconds: typing.Optional[typing.Callable[[str], float]] = None
    # When set, both commands run on this many processors only (the last
    # ones this process may use), as under taskset.
    processors: int = 0
    check_failed: bool = False
    result: typing.Optional[TimeResult] = None


@dataclasses.dataclass
class RssResult:
    small: typing.Optional[int]  # peak KiB on the small input, and on the large one
    large: typing.Optional[int]
    passed: bool


@dataclasses.dataclass
class RssItem:
    """A peak-memory row: one tool on a small and on a large input."""

    tool: str
    small: list
    large: list
    small_name: str
    large_name: str
    limit: int = RSS_LIMIT_KIB  # KiB that neither figure may reach
    flat: bool = True  # the two figures must lie within RSS_FLAT_KIB
    result: typing.Optional[RssResult] = None


# ---------------------------------------------------------------- running


def run_timed(argv, cwd, stdout_path=None, capture=False):
    """One run: wall seconds, CPU seconds (user + sys of the child alone),
    exit status, standard error and (with capture) standard output."""
    # Encoding thousands of file names inside Popen costs milliseconds; do it
    # before the clock starts, so that only the tool's start is timed.
    argv = [os.fsencode(word) for word in argv]
    with tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as captured:
        out = open(stdout_path, "wb") if stdout_path else captured if capture else subprocess.DEVNULL
        try:
            start = time.perf_counter()
            proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            _, status, usage = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
        finally:
            if stdout_path:
                out.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        captured.seek(0)
        return {
            "wall": wall,
            "cpu": usage.ru_utime + usage.ru_stime,
            "status": proc.returncode,
            "stderr": err.read().decode("utf-8", "replace"),
            "stdout": captured.read().decode("utf-8", "replace"),
        }


# ru_maxrss of a child started from here is useless: the kernel folds the
# high-water mark of the memory image the child had before exec (this Python
# process, tens of MiB) into it.  Instead the child is traced and its own
# VmHWM read at the exit stop, while its memory still exists.
PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXIT = 0x40
PTRACE_EVENT_EXIT = 6

_libc = None


def _ptrace(request, pid, data):
    return _libc.ptrace(request, pid, None, ctypes.c_void_p(data))


def _traceme():
    if _ptrace(PTRACE_TRACEME, 0, 0) != 0:
        os._exit(127)


def _vmhwm_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def peak_rss_ptrace(argv, cwd):
    global _libc
    if _libc is None:
        _libc = ctypes.CDLL(None, use_errno=True)
        _libc.ptrace.restype = ctypes.c_long
        _libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    proc = subprocess.Popen(
        argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=_traceme
    )
    _, status = os.waitpid(proc.pid, 0)
    if not os.WIFSTOPPED(status):
        proc.returncode = os.waitstatus_to_exitcode(status)
        return None, proc.returncode
    _ptrace(PTRACE_SETOPTIONS, proc.pid, PTRACE_O_TRACEEXIT)
    _ptrace(PTRACE_CONT, proc.pid, 0)
    hwm = None
    while True:
        _, status = os.waitpid(proc.pid, 0)
        if not os.WIFSTOPPED(status):
            break
        if status >> 16 == PTRACE_EVENT_EXIT:
            hwm = _vmhwm_kib(proc.pid)
            _ptrace(PTRACE_CONT, proc.pid, 0)
        else:
            sig = os.WSTOPSIG(status)
            _ptrace(PTRACE_CONT, proc.pid, 0 if sig == 5 else sig)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return hwm, proc.returncode


def peak_rss_gnu_time(argv, cwd, time_path):
    """Fallback where tracing is not allowed: GNU time forks the tool from a
    small process, so its figure carries only a little of time's own."""
    with tempfile.NamedTemporaryFile("r") as report:
        status = subprocess.call(
            [time_path, "-f", "%M", "-o", report.name] + argv,
            cwd=cwd,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        text = report.read().split()
    return (int(text[-1]) if text else None), status


def make_rss_probe():
    """A function (argv, cwd) -> (peak KiB or None, status), and its name."""
    hwm, status = peak_rss_ptrace(["/bin/sh", "-c", "exit 0"], "/")
    if hwm is not None and status == 0:
        return peak_rss_ptrace, "VmHWM at the exit stop of the traced process"
    time_path = shutil.which("time") or ("/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None)
    if time_path:
        hwm, status = peak_rss_gnu_time(["/bin/sh", "-c", "exit 0"], "/", time_path)
        if hwm is not None and status == 0:
            return (lambda argv, cwd: peak_rss_gnu_time(argv, cwd, time_path)), "GNU time %M"
    raise SetupError("cannot measure peak RSS: ptrace is refused and GNU time is not installed")


# ---------------------------------------------------------------- setup


def check_call(argv, what):
    log("+ " + " ".join(argv))
    if subprocess.call(argv) != 0:
        raise SetupError(what + " failed")


def build_tree(repo, build_dir):
    check_call(
        ["cmake", "-S", repo, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"],
        "configure",
    )
    check_call(["cmake", "--build", build_dir, "--target", "parenscan", "keyedsum"], "build")


def cmake_cache(build_dir):
    values = {}
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
            for line in cache:
                m = re.match(r"^([A-Za-z_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
                if m:
                    values[m.group(1)] = m.group(2)
    except OSError:
        pass
    return values


def find_peers(names):
    peers = {}
    for name in names:
        peers[name] = shutil.which(name)
        if not peers[name]:
            raise SetupError("%s is not installed" % name)
    return peers


# ---------------------------------------------------------------- cases


def median_ratio(values):
    return statistics.median(values) if values else float("nan")


def timed_side(case, side, cwd, stdout_path=None):
    """One run of a side of the case; a measuring peer's time is the one its
    output gives."""
    measuring = side == "peer" and case.peer_seconds is not None
    result = run_timed(getattr(case, side), cwd, stdout_path=stdout_path, capture=measuring)
    if measuring and result["status"] == 0:
        seconds = case.peer_seconds(result["stdout"])
        if seconds is None:
            raise SetupError("(%s) cannot read a rate from: %s" % (case.id, result["stdout"].strip()[-200:]))
        result["wall"] = result["cpu"] = seconds
    return result


def measure(case, cwd, pairs, problems):
    """Runs a warm-up of both commands (which doubles as the correctness run
    where the case has a check), then pairs whose order alternates; sets
    case.result and adds what went wrong to problems."""
    if not case.processors:
        return measure_pairs(case, cwd, pairs, problems)
    # The commands inherit the affinity of this process, which only waits
    # while they run.
    allowed = sorted(os.sched_getaffinity(0))
    os.sched_setaffinity(0, allowed[-case.processors :])
    try:
        measure_pairs(case, cwd, pairs, problems)
    finally:
        os.sched_setaffinity(0, allowed)


def measure_pairs(case, cwd, pairs, problems):
    outs = {}
    for side, argv in (("ours", case.ours), ("peer", case.peer)):
        path = os.path.join(cwd, ".warmup-%s-%s.out" % (case.id, side)) if case.check else None
        result = timed_side(case, side, cwd, stdout_path=path)
        if result["status"] not in case.statuses:
            problems.append(
                "(%s) warm-up of %s exited with %d: %s"
                % (case.id, os.path.basename(argv[0]), result["status"], result["stderr"].strip()[:200])
            )
        if path:
            with open(path, "rb") as f:
                outs[side] = f.read().decode("utf-8", "replace")
            os.unlink(path)
    if case.check:
        problem = case.check(outs["ours"], outs["peer"])
        if problem:
            problems.append("(%s) %s" % (case.id, problem))
            case.check_failed = True
    runs = {"ours": [], "peer": []}
    wall_ratios, cpu_ratios = [], []
    for i in range(pairs):
        order = ("ours", "peer") if i % 2 == 0 else ("peer", "ours")
        got = {}
        for side in order:
            argv = getattr(case, side)
            got[side] = timed_side(case, side, cwd)
            if got[side]["status"] not in case.statuses:
                problems.append("(%s) %s exited with %d" % (case.id, os.path.basename(argv[0]), got[side]["status"]))
            runs[side].append(got[side])
        wall_ratios.append(got["ours"]["wall"] / got["peer"]["wall"])
        cpu_ratios.append(got["ours"]["cpu"] / got["peer"]["cpu"] if got["peer"]["cpu"] > 0 else float("inf"))
        log(
            "  (%s) pair %d: ours %.3f s, peer %.3f s, wall ratio %.3f, CPU ratio %.3f"
            % (case.id, i + 1, got["ours"]["wall"], got["peer"]["wall"], wall_ratios[-1], cpu_ratios[-1])
        )
    wall, cpu = median_ratio(wall_ratios), median_ratio(cpu_ratios)
    judged = cpu if case.judge_cpu else wall
    # Reported, not judged (too few cores): only a wrong result fails it.
    right = not case.check_failed and all(r["status"] in case.statuses for r in runs["ours"] + runs["peer"])
    case.result = TimeResult(
        ours_s=statistics.median(r["wall"] for r in runs["ours"]),
        peer_s=statistics.median(r["wall"] for r in runs["peer"]),
        wall=wall,
        cpu=cpu,
        low=min(wall_ratios),
        high=max(wall_ratios),
        passed=right and (not case.judged or case.target is None or judged <= case.target),
    )


def measure_rss(probe, item, cwd, repeats, problems):
    """The highest of repeats figures on each input; sets item.result."""
    figures = []
    for label in ("small", "large"):
        best = None
        for _ in range(repeats):
            hwm, status = probe(getattr(item, label), cwd)
            if status != 0:
                problems.append("(f) %s on the %s input exited with %d" % (item.tool, label, status))
            if hwm is not None:
                best = hwm if best is None else max(best, hwm)
        figures.append(best)
    small, large = figures
    ok = small is not None and large is not None
    flat = not item.flat or (ok and abs(large - small) <= RSS_FLAT_KIB)
    item.result = RssResult(small=small, large=large, passed=ok and large < item.limit and small < item.limit and flat)
