"""What bench/run measures: the inputs, the cases (a) to (q) with their
targets, and the checks that their warm-up outputs must pass."""

import os
import re
import subprocess
import time

import inputs
from measure import KIB, RSS_LIMIT_KIB, Case, RssItem, SetupError, log

MIB = 1 << 20
GIB = 1 << 30
KEY = "tarnwick-bench-key-2026"

# (a)-(e) and (g)-(q) are timed cases, (f) the peak resident set.  A
# letter chooses every case whose name starts with it: (a) takes (a') too.
ALL_CASES = "abcdefghijklmnopq"

# The jobs of the peak-memory row of --jobs; the limit for it is
# RSS_LIMIT_KIB + RSS_JOBS x 1 MiB.
RSS_JOBS = 4

# (m) and (n) are judged on machines where the run may use at least this
# many cores, and reported on smaller ones.
JUDGED_CORES = 8


def size_name(n):
    return ("%d GiB" % (n // GIB)) if n >= GIB else ("%d MiB" % (n // MIB))


# ---------------------------------------------------------------- inputs


def warm(path):
    with open(path, "rb") as f:
        while f.read(8 * MIB):
            pass


def generate(directory, scale):
    """Writes every input and reads it into the page cache; returns their
    names (relative to directory) and sizes."""
    sizes = {
        "random": GIB // scale,
        "random_small": 16 * MIB // scale,
        "sexp": 64 * MIB // scale,
        "dense": 16 * MIB // scale,
        "sexp_large": 256 * MIB // scale,
        "sexp_small": 16 * MIB // scale,
        "files": max(1, 5000 // scale),
        "many_files": max(1, 100000 // scale),
        "large_files": 64,
        "large_file": 16 * MIB // scale,
        "huge_files": 24,
        "huge_file": 128 * MIB // scale,
    }
    tag = lambda n: ("%dg" % (n // GIB)) if n >= GIB else ("%dm" % (n // MIB))
    names = {
        "random": "random-%s.bin" % tag(sizes["random"]),
        "random_small": "random-%s.bin" % tag(sizes["random_small"]),
        "sexp": "canonical-%s.sexp" % tag(sizes["sexp"]),
        "sexp_transport": "canonical-%s-transport.sexp" % tag(sizes["sexp"]),
        "dense": "dense-%s.sexp" % tag(sizes["dense"]),
        "sexp_large": "canonical-%s-b.sexp" % tag(sizes["sexp_large"]),
        "sexp_small": "canonical-%s-b.sexp" % tag(sizes["sexp_small"]),
    }
    start = time.perf_counter()
    # The small variants use the same seed as their large twins, so they are
    # the same kind of content, only shorter.
    inputs.random_bytes(os.path.join(directory, names["random"]), sizes["random"], 1)
    inputs.random_bytes(os.path.join(directory, names["random_small"]), sizes["random_small"], 1)
    inputs.canonical_sexp(os.path.join(directory, names["sexp"]), sizes["sexp"], 2)
    inputs.canonical_sexp(os.path.join(directory, names["sexp_transport"]), sizes["sexp"], 2, transport=KIB)
    inputs.event_dense(os.path.join(directory, names["dense"]), sizes["dense"], 3)
    inputs.canonical_sexp(os.path.join(directory, names["sexp_large"]), sizes["sexp_large"], 4)
    inputs.canonical_sexp(os.path.join(directory, names["sexp_small"]), sizes["sexp_small"], 4)
    files_dir = os.path.join(directory, "small")
    os.mkdir(files_dir)
    small = inputs.small_files(files_dir, sizes["files"], KIB, 5)
    names["files"] = [os.path.join("small", name) for name in small]
    # Short names: 100,000 of them must fit in one command line.
    os.mkdir(os.path.join(directory, "m"))
    many = inputs.small_files(os.path.join(directory, "m"), sizes["many_files"], KIB, 7, pattern="%05d")
    names["many_files"] = [os.path.join("m", name) for name in many]
    large_dir = os.path.join(directory, "large")
    os.mkdir(large_dir)
    large = inputs.slices(os.path.join(directory, names["random"]), large_dir, sizes["large_files"], sizes["large_file"])
    names["large_files"] = [os.path.join("large", name) for name in large]
    huge_dir = os.path.join(directory, "huge")
    os.mkdir(huge_dir)
    names["huge_files"] = []
    for i in range(sizes["huge_files"]):
        name = os.path.join("huge", "h%02d.bin" % i)
        inputs.random_bytes(os.path.join(directory, name), sizes["huge_file"], 100 + i)
        names["huge_files"].append(name)
    for kind in ("large", "huge"):
        with open(os.path.join(directory, kind + ".names"), "w") as out:
            out.write("".join(name + "\n" for name in names[kind + "_files"]))
    with open(os.path.join(directory, "clean.sexp"), "wb") as out:
        out.write(inputs.clean_sexp(64 * KIB, 6))
    names["clean"] = "clean.sexp"
    log("inputs written in %.1f s" % (time.perf_counter() - start))
    for key in ("random", "random_small", "sexp", "sexp_transport", "dense", "sexp_large", "sexp_small"):
        warm(os.path.join(directory, names[key]))
    for name in names["files"] + names["many_files"] + names["large_files"] + names["huge_files"]:
        warm(os.path.join(directory, name))
    return names, sizes


# ---------------------------------------------------------------- checks


OPENSSL_LINE = r"^HMAC-SHA(?:2-)?256\((?P<name>.*)\)= (?P<digest>[0-9a-f]{64})$"
KEYEDSUM_LINE = r"^(?P<digest>[0-9a-f]{64})  (?P<name>.*)$"


def parse_digests(text, pattern):
    """Name -> digest of the lines that match pattern."""
    found = {}
    for line in text.splitlines():
        m = re.match(pattern, line)
        if m:
            found[m.group("name")] = m.group("digest")
    return found


def compare_digests(ours_text, peer_text, names):
    ours, peer = parse_digests(ours_text, KEYEDSUM_LINE), parse_digests(peer_text, OPENSSL_LINE)
    if not peer:
        return "openssl printed no HMAC line we can read"
    for name in names:
        if name not in ours:
            return "keyedsum printed no digest line for %s" % name
        if name not in peer:
            return "openssl printed no HMAC line for %s" % name
        if ours[name] != peer[name]:
            return "digest of %s differs: keyedsum %s, openssl %s" % (name, ours[name], peer[name])
    return None


def write_list(keyedsum, cwd, argv, path):
    """keyedsum's own lines for the files of argv, as a list to check."""
    with open(os.path.join(cwd, path), "wb") as out:
        done = subprocess.run([keyedsum] + argv, cwd=cwd, stdout=out, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise SetupError("writing %s failed: %s" % (path, done.stderr.decode("utf-8", "replace").strip()))


def write_many_list(keyedsum, cwd, names, path):
    """A list of twice as many lines as names: each file is listed twice."""
    write_list(keyedsum, cwd, [KEY] + names, path)
    with open(os.path.join(cwd, path), "rb+") as f:
        lines = f.read()
        f.write(lines)


def check_verdicts(ours_text, names):
    """Every listed file, in order, reported as matching."""
    want = "".join("%s: OK\n" % name for name in names)
    if ours_text != want:
        got = ours_text.splitlines()
        bad = [line for line in got if not line.endswith(": OK")]
        return "keyedsum --check did not report %d files OK (%d lines, e.g. %r)" % (
            len(names),
            len(got),
            bad[0] if bad else got[:1],
        )
    return None


def compare_own(ours_text, peer_text):
    return None if ours_text == peer_text else "keyedsum gives other lines with --key-file than with the key argument"


def compare_own_jobs(ours_text, peer_text, jobs="--jobs=0"):
    return None if ours_text == peer_text else "keyedsum gives other lines with %s than with --jobs=1" % jobs


def check_quiet(ours_text, peer_text):
    if ours_text or peer_text:
        return "keyedsum --check --quiet printed %r for a list that matches" % (ours_text or peer_text)[:80]
    return None


def check_dump(parenscan, cwd, name):
    """A clean input gives rows only; their hexadecimal area must give the
    input back, with offsets that run on without a gap."""
    with open(os.path.join(cwd, name), "rb") as f:
        data = f.read()
    done = subprocess.run([parenscan, name], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        return "parenscan %s exited with %d" % (name, done.returncode)
    got = bytearray()
    for number, line in enumerate(done.stdout.split(b"\n")[:-1], 1):
        m = re.match(rb"^([0-9a-f]{8,}) ", line)
        if not m or int(m.group(1), 16) != len(got):
            return "dump line %d does not start with offset %08x" % (number, len(got))
        area = line[len(m.group(0)) : len(m.group(0)) + 49]
        got += bytes.fromhex(area.decode("ascii", "replace").replace(" ", ""))
    if bytes(got) != data:
        return "dump of %s does not give the input back (%d of %d bytes)" % (name, len(got), len(data))
    return None


def prepare(only, work, parenscan, keyedsum, names, info):
    """What the chosen cases read besides the inputs: the lists and the key
    file of (g) to (i), written by keyedsum; and the check of the dump that
    (d), (e) and (j) to (l) time."""
    if set(only) & set("dejkl"):
        problem = check_dump(parenscan, work, names["clean"])
        if problem:
            info.problems.append("(d) " + problem)
        else:
            info.checks.append("parenscan's rows of a %d KiB input without errors give the input back" % (64))
    if "p" in only:
        write_many_list(keyedsum, work, names["many_files"], "many.list")
    if set(only) & set("ghi"):
        write_list(keyedsum, work, [KEY] + names["files"], "small.list")
        write_list(keyedsum, work, [KEY, names["random"]], "random.list")
        with open(os.path.join(work, "bench.key"), "w") as key_file:
            key_file.write(KEY)


# ---------------------------------------------------------------- cases


def usable_cores():
    # --jobs=0 takes the online processors; xargs -P$(nproc) those this
    # process may run on, which also decide what is judged.
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)


def sha_seconds(size):
    """The time of the SHA-256 rounds alone for size bytes, from the output
    of `openssl speed -bytes 16384 sha256` (its rate in 1000s of bytes per
    second on the last line)."""

    def seconds(text):
        for line in reversed(text.splitlines()):
            m = re.match(r"^sha256\s+([0-9.]+)k\s*$", line.strip())
            if m:
                return size / (float(m.group(1)) * 1000)
        return None

    return seconds


def timed_cases(only, parenscan, keyedsum, peers, names, sizes):
    usable = usable_cores()
    judged = usable >= JUDGED_CORES
    random_name = names["random"]
    files, large_files, huge_files = names["files"], names["large_files"], names["huge_files"]
    openssl_hmac = [peers["openssl"], "dgst", "-sha256", "-hmac", KEY]
    many = [
        ("large", large_files, size_name(sizes["large_file"])),
        ("huge", huge_files, size_name(sizes["huge_file"])),
    ]
    window_at_end = sizes["sexp_large"] - 4 * KIB
    cases = [
        # One stream cannot run faster than the SHA rounds: the floor is the
        # file's size over the rate openssl speed reports for 16 KiB blocks,
        # measured in each pair next to keyedsum.
        Case(
            "a'",
            "keyedsum vs the SHA-256 rounds alone, %s" % size_name(sizes["random"]),
            [keyedsum, KEY, random_name],
            [peers["openssl"], "speed", "-bytes", "16384", "-seconds", "1", "sha256"],
            1.08,
            peer_seconds=sha_seconds(sizes["random"]),
        ),
        # Reported beside it: openssl's own copies and reads made its target
        # one that the floor does not allow on every machine.
        Case(
            "a",
            "keyedsum vs openssl HMAC, %s" % size_name(sizes["random"]),
            [keyedsum, KEY, random_name],
            openssl_hmac + [random_name],
            0.78,
            judged=False,
            check=lambda o, p: compare_digests(o, p, [random_name]),
        ),
        Case(
            "b",
            "keyedsum vs sha256sum, %s" % size_name(sizes["random"]),
            [keyedsum, KEY, random_name],
            [peers["sha256sum"], random_name],
            0.30,
        ),
        Case(
            "c",
            "keyedsum vs openssl HMAC, %d files of 1 KiB" % len(files),
            [keyedsum, KEY] + files,
            openssl_hmac + files,
            0.5,
            check=lambda o, p: compare_digests(o, p, files),
        ),
        Case(
            "d",
            "parenscan vs xxd, %s canonical" % size_name(sizes["sexp"]),
            [parenscan, names["sexp"]],
            [peers["xxd"], names["sexp"]],
            0.20,
        ),
        Case(
            "e",
            "parenscan --verbose vs xxd, %s event-dense" % size_name(sizes["dense"]),
            [parenscan, "--verbose", names["dense"]],
            [peers["xxd"], names["dense"]],
            1.0,
        ),
        Case(
            "g",
            "keyedsum --check vs keyedsum, %d files of 1 KiB" % len(files),
            [keyedsum, "--check", KEY, "small.list"],
            [keyedsum, KEY] + files,
            1.05,
            check=lambda o, p: check_verdicts(o, files),
            check_text="keyedsum --check reports every listed file OK",
        ),
        Case(
            "h",
            "keyedsum --check vs keyedsum, %s" % size_name(sizes["random"]),
            [keyedsum, "--check", KEY, "random.list"],
            [keyedsum, KEY, random_name],
            1.05,
            check=lambda o, p: check_verdicts(o, [random_name]),
            check_text="keyedsum --check reports the listed file OK",
        ),
        Case(
            "i",
            "keyedsum --key-file vs key argument, %d files of 1 KiB" % len(files),
            [keyedsum, "--key-file=bench.key"] + files,
            [keyedsum, KEY] + files,
            1.05,
            check=compare_own,
            check_text="keyedsum --key-file gives the same lines as the key argument",
        ),
        # --check does what wc -l does, one pass over the bytes, and a
        # little more per item; a window at the end of a file costs what
        # tail and xxd cost for it.
        Case(
            "j",
            "parenscan --check vs wc -l, %s canonical" % size_name(sizes["sexp"]),
            [parenscan, "--check", names["sexp"]],
            [peers["wc"], "-l", names["sexp"]],
            3.0,
            # The input holds a few errors on purpose: --check says so.
            statuses=(0, 2),
        ),
        Case(
            "k",
            "parenscan 4 KiB window at the end vs tail -c 4096 | xxd, %s canonical" % size_name(sizes["sexp_large"]),
            [parenscan, "--skip=%d" % window_at_end, "--length=4096", names["sexp_large"]],
            ["/bin/sh", "-c", "tail -c 4096 %s | xxd" % names["sexp_large"]],
            None,
            judged=False,
        ),
        Case(
            "l",
            "parenscan --color=always vs its dump, %s canonical" % size_name(sizes["sexp_small"]),
            [parenscan, "--color=always", names["sexp_small"]],
            [parenscan, names["sexp_small"]],
            2.0,
        ),
        # The transport form of (d)'s input, 1 KiB of it in each block,
        # against the dump of the bytes the blocks hold: the same dump.
        Case(
            "o",
            "parenscan --transport vs its dump of the decoded bytes, %s canonical" % size_name(sizes["sexp"]),
            [parenscan, "--transport", names["sexp_transport"]],
            [parenscan, names["sexp"]],
            1.5,
            check=lambda o, p: None if o == p else "the dump of the transport form differs from that of its bytes",
            check_text="parenscan --transport shows the transport form as the dump of the bytes it encodes",
        ),
        # Many files on every core.
        Case(
            "m",
            "keyedsum --jobs=0 vs openssl HMAC, %d files of %s" % (len(large_files), size_name(sizes["large_file"])),
            [keyedsum, "--jobs=0", KEY] + large_files,
            openssl_hmac + large_files,
            0.15,
            judged=judged,
            check=lambda o, p: compare_digests(o, p, large_files),
        ),
    ]
    for kind, chosen_files, size in many:
        count = len(chosen_files)
        cases.append(
            Case(
                "m'",
                "keyedsum --jobs=0 vs xargs -P%d -n1 openssl HMAC, %d files of %s" % (usable, count, size),
                [keyedsum, "--jobs=0", KEY] + chosen_files,
                [peers["xargs"], "-a", kind + ".names", "-P%d" % usable, "-n1"] + openssl_hmac,
                0.8,
                judged=judged,
                check=lambda o, p, chosen_files=chosen_files: compare_digests(o, p, chosen_files),
                check_text="keyedsum's digest lines equal the HMAC lines of openssl run by xargs (%d files)" % count,
            )
        )
        # The work of many jobs is the work of one: the CPU time is judged.
        cases.append(
            Case(
                "m'",
                "keyedsum --jobs=0 vs --jobs=1, CPU time, %d files of %s" % (count, size),
                [keyedsum, "--jobs=0", KEY] + chosen_files,
                [keyedsum, "--jobs=1", KEY] + chosen_files,
                1.10,
                judged=judged,
                judge_cpu=True,
                check=compare_own_jobs,
                check_text="keyedsum --jobs=0 gives the same lines as --jobs=1 (%d files)" % count,
            )
        )
    cases.append(
        Case(
            "n",
            "keyedsum --jobs=0 vs openssl HMAC, %d files of 1 KiB" % len(files),
            [keyedsum, "--jobs=0", KEY] + files,
            openssl_hmac + files,
            0.25,
            judged=judged,
            check=lambda o, p: compare_digests(o, p, files),
        )
    )
    # More jobs than processors: pinned to one processor and to two (as
    # taskset would), a run waits for its jobs without spinning.
    many_files = names["many_files"]
    lines = 2 * len(many_files)
    pinned = [(n, target, "%d processor%s" % (n, "" if n == 1 else "s")) for n, target in ((1, 1.2), (2, 1.1)) if n <= usable]
    for processors, target, on in pinned:
        cases.append(
            Case(
                "p",
                "keyedsum --check --quiet --jobs=2 vs --jobs=1, %d lines, on %s" % (lines, on),
                [keyedsum, "--check", "--quiet", "--jobs=2", KEY, "many.list"],
                [keyedsum, "--check", "--quiet", "--jobs=1", KEY, "many.list"],
                target,
                processors=processors,
                check=check_quiet,
                check_text="keyedsum --check --quiet prints nothing for %d matching lines, with --jobs=2 and --jobs=1 (on %s)"
                % (lines, on),
            )
        )
    for processors, target, on in pinned:
        cases.append(
            Case(
                "q",
                "keyedsum --jobs=4 vs --jobs=1, %d files of 1 KiB, on %s" % (len(many_files), on),
                [keyedsum, "--jobs=4", KEY] + many_files,
                [keyedsum, "--jobs=1", KEY] + many_files,
                target,
                processors=processors,
                check=lambda o, p: compare_own_jobs(o, p, "--jobs=4"),
                check_text="keyedsum --jobs=4 gives the same lines as --jobs=1 (%d files, on %s)" % (len(many_files), on),
            )
        )
    chosen = [case for case in cases if case.id[0] in only]
    for case in chosen:
        case.cores = case.processors or usable
    return chosen


def rss_items(only, parenscan, keyedsum, names, sizes):
    if "f" not in only:
        return []
    jobs = "--jobs=%d" % RSS_JOBS
    return [
        RssItem(
            "parenscan",
            [parenscan, names["sexp_small"]],
            [parenscan, names["sexp_large"]],
            size_name(sizes["sexp_small"]),
            size_name(sizes["sexp_large"]),
        ),
        RssItem(
            "keyedsum",
            [keyedsum, KEY, names["random_small"]],
            [keyedsum, KEY, names["random"]],
            size_name(sizes["random_small"]),
            size_name(sizes["random"]),
        ),
        # The limit grows by a read buffer per job; the figure may grow with
        # the size of the files up to it.
        RssItem(
            "keyedsum %s" % jobs,
            [keyedsum, jobs, KEY] + names["files"],
            [keyedsum, jobs, KEY] + names["large_files"],
            "%d files of 1 KiB" % len(names["files"]),
            "%d files of %s" % (len(names["large_files"]), size_name(sizes["large_file"])),
            limit=RSS_LIMIT_KIB + RSS_JOBS * KIB,
            flat=False,
        ),
        # And one job per core, on the largest files.
        RssItem(
            "keyedsum --jobs=0",
            [keyedsum, "--jobs=0", KEY] + names["files"],
            [keyedsum, "--jobs=0", KEY] + names["huge_files"],
            "%d files of 1 KiB" % len(names["files"]),
            "%d files of %s" % (len(names["huge_files"]), size_name(sizes["huge_file"])),
            limit=RSS_LIMIT_KIB + min(usable_cores(), len(names["huge_files"])) * KIB,
            flat=False,
        ),
    ]
