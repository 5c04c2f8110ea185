# Runs parenscan and the reference model on the same random inputs and option
# sets (fixed seed) and fails on the first few differences in stdout, stderr or
# exit status.  Usage: differential.py PARENSCAN ITERATIONS [SEED]
import random, subprocess, sys, os, tempfile
sys.path.insert(0, os.path.dirname(__file__))
import reference as model
BIN = sys.argv[1]; N = int(sys.argv[2]); seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
rng = random.Random(seed)
pieces = [b'(', b')', b'[', b']', b'"', b'#', b'|', b'\\', b'{', b'&', b' ', b'\n', b'\r', b'\t', b'\x0b', b'\x0c',
          b'0', b'1', b'3:', b'12', b'abc', b'x', b'7', b'q', b'\x00', b'\xff', b'\x80', b':', b'=', b'4294967295', b'4294967296',
          b'"ab\\n"', b'\\x4', b'\\1', b'\\77', b'\\\r\n', b'#6162#', b'#61 6#', b'|YWJj|', b'3:abc', b'1:x', b'05:hello', b'5000:', b'4097:', b'9000:', b'4096:']
def gen():
    k = rng.choice([0, 1, 2, 5, 10, 30, 100, 300, 2000])
    out = b''
    for _ in range(k):
        r = rng.random()
        if r < 0.6: out += rng.choice(pieces)
        elif r < 0.8: out += bytes([rng.randrange(256)])
        else: out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 20)))
    return out
def hexify(b):
    s = b.hex()
    out = ''
    for ch in s:
        out += ch
        r = rng.random()
        if r < 0.1: out += rng.choice([' ', '\n', '\r', '\t'])
    if rng.random() < 0.1: out = out[:-1]
    if rng.random() < 0.05: out += rng.choice(['g', ':', '\x0b', 'zz'])
    if rng.random() < 0.3: out = out.upper()
    return out.encode()
def gen_big():
    # Past the 64 KiB blocks that parenscan reads, so that lengths, data,
    # windows and line counts fall across block ends.
    out = b''
    while len(out) < 150000:
        out += rng.choice(pieces) if rng.random() < 0.7 else bytes([rng.randrange(256)])
    return out
tmpdir = tempfile.TemporaryDirectory()
tmp = tmpdir.name
fails = 0
for it in range(N + 6):
    big = it >= N
    opts = [o for o in ['--decimal', '--assume-hex', '--advanced', '--verbose'] if rng.random() < 0.4]
    if big: opts = [o for o in opts if o != '--assume-hex']
    # Half of the runs also take the options of the structure checks and the
    # window; the other half keep to the options of the plain dump.
    if big:
        # in turn: --check, a window, a window under --strict
        kind = (it - N) % 3
        opts += [['--check'], [], ['--strict']][kind]
    if big or rng.random() < 0.5:
        if not big: opts += [o for o in ['--strict', '--check'] if rng.random() < 0.3]
        if '--check' not in opts and (big or rng.random() < 0.5):
            top = 400000 if big else 3000
            if rng.random() < 0.7: opts.append(('--skip=%d' if rng.random() < 0.5 else '--skip=0x%x') % rng.choice([0, 1, 15, 16, 17, 65536, rng.randrange(top)]))
            if rng.random() < 0.7: opts.append('--length=%d' % rng.choice([0, 1, 16, rng.randrange(2000)]))
    nfiles = rng.choice([1, 1, 2, 3])
    files = []; argv = []
    for j in range(nfiles):
        if rng.random() < 0.1 and not big:
            files.append(('missing%d' % j, None)); argv.append(os.path.join(tmp, 'missing%d' % j)); continue
        data = gen_big() if big else gen()
        if '--assume-hex' in opts: data = hexify(data)
        p = os.path.join(tmp, 'f%d' % j); open(p, 'wb').write(data)
        files.append((p, data)); argv.append(p)
    # the model names files by path
    mfiles = [(a, d) for a, (n, d) in zip(argv, files)]
    eo, ee, es = model.run(opts, mfiles)
    r = subprocess.run([BIN] + opts + argv, capture_output=True)
    if (r.stdout, r.stderr, r.returncode) != (eo, ee, es):
        fails += 1
        if fails <= 3:
            print('MISMATCH', opts, argv, [d for n, d in files])
            if r.stdout != eo:
                import difflib
                for l in difflib.unified_diff(eo.decode('latin-1').splitlines(), r.stdout.decode('latin-1').splitlines(), 'model', 'prog', lineterm='', n=1): print(repr(l))
            if r.stderr != ee: print('stderr model', ee, 'prog', r.stderr)
            if es != r.returncode: print('status', es, r.returncode)
print('iterations', N + 6, 'failures', fails)
sys.exit(1 if fails else 0)
