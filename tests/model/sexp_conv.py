# parenscan on what another tool writes: random trees rendered by nettle's
# sexp-conv in its canonical, transport and advanced forms.  --check (with
# --transport) finds no error in any of them, and the dump of the transport
# form shows the bytes of the canonical one (each expression, in its block,
# with the line feed sexp-conv writes after it).  Usage: sexp_conv.py PARENSCAN
# ITERATIONS [SEED]; exit status 77 (skipped) without sexp-conv.
import base64
import random
import re
import shutil
import subprocess
import sys


def atom(rng):
    kind = rng.random()
    if kind < 0.3:  # a token
        first = rng.choice(b"abcdefghijklmnopqrstuvwxyz")
        return bytes([first]) + bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyz0123456789-./_:*+=", k=rng.randrange(12)))
    if kind < 0.6:  # printable text
        return bytes(rng.choices(b"abc xyz\"\\'\n\t0123456789()[]{}|#", k=rng.randrange(30)))
    return rng.randbytes(rng.choice([0, 1, 2, 3, 4, 16, 57, 200, 1000]))


def tree(rng, depth):
    """A canonical S-expression: lists of verbatim atoms, some with hints."""
    if depth > 4 or rng.random() < 0.4:
        data = atom(rng)
        text = b"%d:%s" % (len(data), data)
        if rng.random() < 0.1:
            hint = atom(rng)
            text = b"[%d:%s]" % (len(hint), hint) + text
        return text
    return b"(" + b"".join(tree(rng, depth + 1) for _ in range(rng.randrange(6))) + b")"


def sexp_conv(form, data):
    done = subprocess.run(["sexp-conv", "-s", form], input=data, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("sexp-conv -s %s failed: %r" % (form, done.stderr))
    return done.stdout


def parenscan(tool, args, data):
    done = subprocess.run([tool] + args, input=data, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def main():
    tool, iterations = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    if not shutil.which("sexp-conv"):
        print("sexp-conv not installed: skipped")
        return 77
    rng = random.Random(seed)
    failures = 0
    for i in range(iterations):
        # A few trees in one input, as a file of several expressions.
        trees = [sexp_conv("canonical", tree(rng, 0)) for _ in range(rng.randrange(1, 4))]
        canonical = b"".join(trees)
        transport = sexp_conv("transport", canonical)
        blocks = [base64.b64decode(b) for b in re.findall(rb"\{([^}]*)\}", transport)]
        if blocks != trees:
            raise RuntimeError("sexp-conv -s transport wrote other blocks than expected: %r" % transport[:200])
        advanced = sexp_conv("advanced", canonical)
        problems = []
        for name, data in (("canonical", canonical), ("transport", transport), ("advanced", advanced)):
            status, out, err = parenscan(tool, ["--check", "--transport"], data)
            if (status, out, err) != (0, b"", b""):
                problems.append("--check --transport on the %s form: status %d, %r %r" % (name, status, out[:300], err[:200]))
        decoded = b"".join(t + b"\n" for t in trees)
        if re.sub(rb"\{[^}]*\}\n", b"", transport) != b"":
            raise RuntimeError("sexp-conv -s transport wrote more than its blocks: %r" % transport[:200])
        want, got = parenscan(tool, [], decoded), parenscan(tool, ["--transport"], transport)
        if want != got:
            problems.append("the dump of the transport form is not that of the canonical one")
        if problems:
            failures += 1
            print("input %d, canonical %r:" % (i, canonical[:200]))
            for p in problems:
                print("  " + p)
            if failures >= 5:
                break
    print("%d of %d inputs failed" % (failures, iterations))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
