# Runs parenscan and the reference model on the same random inputs and option
# sets (fixed seed) and fails on the first few differences in stdout, stderr or
# exit status.  Usage: differential.py PARENSCAN ITERATIONS [SEED]
import base64
import difflib
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference as model  # noqa: E402  (lives beside this script)

PIECES = [b'(', b')', b'[', b']', b'"', b'#', b'|', b'\\', b'{', b'&', b' ', b'\n', b'\r', b'\t',
          b'\x0b', b'\x0c', b'0', b'1', b'3:', b'12', b'abc', b'x', b'7', b'q', b'\x00', b'\xff',
          b'\x80', b':', b'=', b'4294967295', b'4294967296', b'"ab\\n"', b'\\x4', b'\\1', b'\\77',
          b'\\\r\n', b'#6162#', b'#61 6#', b'|YWJj|', b'3:abc', b'1:x', b'05:hello', b'5000:',
          b'4097:', b'9000:', b'4096:', b'[]', b'[ ]', b'[a]', b'[3:abc]', b'3"abc"', b'4"abc"',
          b'1"\\n"', b'2#6162#', b'3#6162#', b'3|YWJj|', b'2|YWJj|', b'1|YQ==|', b'\xef\xbb\xbf']

# How an input may begin: a byte order mark, or the first bytes of one.
LEADS = [b'\xef\xbb\xbf', b'\xef\xbb', b'\xef', b'\xef\xbb\xbe']


def random_input(rng):
    out = rng.choice(LEADS) if rng.random() < 0.1 else b''
    for _ in range(rng.choice([0, 1, 2, 5, 10, 30, 100, 300, 2000])):
        r = rng.random()
        if r < 0.6:
            out += rng.choice(PIECES)
        elif r < 0.8:
            out += bytes([rng.randrange(256)])
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 20)))
    return out


def transport_block(rng, data):
    """data as a transport block, its text broken by white space and now and
    then faulted: a bad character, padding out of place or missing, bits
    left over, no closing brace."""
    text = base64.b64encode(data)
    if rng.random() < 0.2 and text.endswith(b'='):
        text = text.rstrip(b'=')
    out = b''
    for ch in text:
        out += bytes([ch])
        r = rng.random()
        if r < 0.05:
            out += rng.choice([b' ', b'\n', b'\r\n', b'\t'])
        elif r < 0.07:
            out += rng.choice([b'!', b'=', b'{', b'==', b'A', b'\xff', b'|'])
    if rng.random() < 0.05:
        out += rng.choice([b'B', b'BC', b'BC=', b'Bx==', b'B==='])
    return b'{' + out + (b'' if rng.random() < 0.05 else b'}')


def transport_input(rng, large):
    """Pieces and transport blocks of random inputs (canonical text or not)."""
    out = rng.choice(LEADS) if rng.random() < 0.05 else b''
    target = 150000 if large else rng.choice([0, 10, 50, 200, 1000, 5000])
    while len(out) < target or (not large and not out and rng.random() < 0.5):
        r = rng.random()
        if r < 0.4:
            out += transport_block(rng, random_input(rng)[:rng.choice([3, 30, 300, 3000])])
        elif r < 0.45:
            out += rng.choice([b'{}', b'{', b'}', b'{ }', b'{=}', b'{77u/}', b'{7w==}'])
        else:
            out += rng.choice(PIECES) if rng.random() < 0.8 else bytes([rng.randrange(256)])
    return out


def hex_dump_of(rng, data):
    """data as a hex dump with white space, case and faults thrown in."""
    out = ''
    for ch in data.hex():
        out += ch
        if rng.random() < 0.1:
            out += rng.choice([' ', '\n', '\r', '\t'])
    if rng.random() < 0.1:
        out = out[:-1]
    if rng.random() < 0.05:
        out += rng.choice(['g', ':', '\x0b', 'zz'])
    if rng.random() < 0.3:
        out = out.upper()
    return out.encode()


def large_input(rng):
    """Past the 64 KiB blocks that parenscan reads, so that lengths, data,
    windows and line counts fall across block ends."""
    out = b''
    while len(out) < 150000:
        out += rng.choice(PIECES) if rng.random() < 0.7 else bytes([rng.randrange(256)])
    return out


def options_for(rng, iteration, iterations):
    large = iteration >= iterations
    options = [o for o in ['--decimal', '--assume-hex', '--advanced', '--verbose'] if rng.random() < 0.4]
    # Half of the runs decode transport blocks (not in a hex dump); the
    # other half keep to the options that came before.
    if rng.random() < 0.5 if not large else iteration % 2:
        options = [o for o in options if o != '--assume-hex'] + ['--transport']
    if large:
        options = [o for o in options if o != '--assume-hex']
        # in turn: --check, a window, a window under --strict
        options += [['--check'], [], ['--strict']][(iteration - iterations) % 3]
    # Half of the runs also take the options of the structure checks and the
    # window; the other half keep to the options of the plain dump.
    if large or rng.random() < 0.5:
        if not large:
            options += [o for o in ['--strict', '--check'] if rng.random() < 0.3]
        if '--check' not in options and (large or rng.random() < 0.5):
            top = 400000 if large else 3000
            if rng.random() < 0.7:
                form = '--skip=%d' if rng.random() < 0.5 else '--skip=0x%x'
                options.append(form % rng.choice([0, 1, 15, 16, 17, 65536, rng.randrange(top)]))
            if rng.random() < 0.7:
                options.append('--length=%d' % rng.choice([0, 1, 16, rng.randrange(2000)]))
    return options, large


def report(options, files, result, expected):
    out, err, status = expected
    print('MISMATCH', options, [path for path, _ in files], [data for _, data in files])
    if result.stdout != out:
        for line in difflib.unified_diff(out.decode('latin-1').splitlines(),
                                         result.stdout.decode('latin-1').splitlines(),
                                         'model', 'prog', lineterm='', n=1):
            print(repr(line))
    if result.stderr != err:
        print('stderr model', err, 'prog', result.stderr)
    if status != result.returncode:
        print('status', status, result.returncode)


def main():
    program = sys.argv[1]
    iterations = int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        # Six runs on large inputs follow the small ones.
        for iteration in range(iterations + 6):
            options, large = options_for(rng, iteration, iterations)
            files = []  # (path, bytes or None for a missing file)
            for j in range(rng.choice([1, 1, 2, 3])):
                if rng.random() < 0.1 and not large:
                    files.append((os.path.join(tmp, 'missing%d' % j), None))
                    continue
                if '--transport' in options:
                    data = transport_input(rng, large)
                else:
                    data = large_input(rng) if large else random_input(rng)
                if '--assume-hex' in options:
                    data = hex_dump_of(rng, data)
                path = os.path.join(tmp, 'f%d' % j)
                with open(path, 'wb') as f:
                    f.write(data)
                files.append((path, data))
            expected = model.run(options, files)
            result = subprocess.run([program] + options + [path for path, _ in files], capture_output=True)
            if (result.stdout, result.stderr, result.returncode) != expected:
                failures += 1
                if failures <= 3:
                    report(options, files, result, expected)
            # A single input once more on standard input, a pipe or the file
            # itself by turns: the program reads the two another way than a
            # named file.
            if len(files) == 1 and files[0][1] is not None:
                path, data = files[0]
                expected = model.run(options, [('(standard input)', data)])
                if iteration % 2:
                    result = subprocess.run([program] + options, input=data, capture_output=True)
                else:
                    with open(path, 'rb') as f:
                        result = subprocess.run([program] + options, stdin=f, capture_output=True)
                if (result.stdout, result.stderr, result.returncode) != expected:
                    failures += 1
                    if failures <= 3:
                        report(options, [('-', data)], result, expected)
    print('iterations', iterations + 6, 'failures', failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
