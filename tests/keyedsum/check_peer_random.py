#!/usr/bin/env python3
"""keyedsum --check against sha256sum -c on random lists.

Each run writes one list for each program, line for line the same but for
the digests (HMACs computed with Python's hmac module for keyedsum, SHA-256
for sha256sum) and the tag of the tagged form: every line form, escaped
names, names with blanks, marks, backslashes and control bytes, comments,
empty and blank lines, CRLF, overlong lines, wrong digests and digest
lengths, missing files, a directory and lists that cannot be read, with
random --quiet, --status, --warn, --strict and --ignore-missing in random
order, and --jobs now and then.  Verdict lines, messages (sha256sum's
wording mapped onto keyedsum's) and exit status must agree.

Usage: check_peer_random.py KEYEDSUM COUNT SEED; exit status 77 without
sha256sum.
"""
import hashlib
import hmac
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

KEY = b'k3y'
NAMES = [b'a', b'b.txt', b'empty', b'a b', b'trail ', b'*star', b'x\\y', b'n\nl', b'c\rr',
         b't\tb', b'\xe9t\xe9', b'ctl\x01', b'del\x7f', b')paren', b'x) = y', b'(p)', b'-x',
         b'*', b' ', b'\\', b'\\n', b'sp  two', b'#hash', b"q'uote", b'$v']
# A directory, missing names, and one below a regular file (not "missing").
OTHERS = [b'dir', b'missing', b'a/x', b'dangling']
IMPROPER = [b'garbage', b'x' * 70000, b'0' * 64, b'0' * 64 + b' ', b'0' * 64 + b'  ',
            b'0' * 63 + b'  a', b'0' * 65 + b'  a', b'g' * 64 + b'  a', b'\\', b'\\x',
            b'SHA256 ()', b'HMAC-SHA256 (a) = ', b'\\' + b'0' * 64 + b'  a\\q']
SKIPPED = [b'#', b'# comment', b'#' + b'0' * 64 + b'  a', b'#' + b'x' * 70000, b'']
BLANK = [b' ', b'\t', b' \t ']
OPTIONS = ['--quiet', '--status', '--warn', '--strict', '--ignore-missing']


def make_files(rnd):
    contents = {}
    for name in NAMES:
        data = b'' if name == b'empty' else rnd.randbytes(rnd.randrange(1, 300))
        with open(name, 'wb') as f:
            f.write(data)
        contents[name] = data
    os.mkdir(b'dir')
    os.symlink(b'nowhere', b'dangling')
    return contents


def escape(name):
    return name.replace(b'\\', b'\\\\').replace(b'\n', b'\\n').replace(b'\r', b'\\r')


def random_line(rnd, contents):
    """One line (keyedsum's, sha256sum's), without its end."""
    k = rnd.random()
    if k < 0.15:
        s = rnd.choice(SKIPPED + BLANK + IMPROPER)
        return s, s
    name = rnd.choice(NAMES + OTHERS + NAMES)
    data = contents.get(rnd.choice(NAMES) if rnd.random() < 0.08 else name, b'')
    keyed = hmac.new(KEY, data, hashlib.sha256).hexdigest()
    plain = hashlib.sha256(data).hexdigest()
    if rnd.random() < 0.1:
        keyed = plain = ''.join(rnd.choice('0123456789abcdef') for _ in range(64))
    if rnd.random() < 0.2:
        keyed, plain = keyed.upper(), plain.upper()
    cut = rnd.choice([64] * 18 + [63, 65])
    keyed, plain = (keyed + 'a')[:cut].encode(), (plain + 'a')[:cut].encode()
    escaped = any(c in name for c in b'\\\n\r') and rnd.random() < 0.9 or rnd.random() < 0.05
    shown = escape(name) if escaped else name
    head = b'\\' if escaped else b''
    form = rnd.choice(['  ', '  ', ' *', ' ', ' ', '\t', '\t*', '\t ', 'tag', 'tag'])
    if form == 'tag':
        return (head + b'HMAC-SHA256 (' + shown + b') = ' + keyed,
                head + b'SHA256 (' + shown + b') = ' + plain)
    return head + keyed + form.encode() + shown, head + plain + form.encode() + shown


def random_list(rnd, contents):
    ours, theirs = [], []
    count = rnd.randrange(0, 9)
    for i in range(count):
        a, b = random_line(rnd, contents)
        end = b'\r\n' if rnd.random() < 0.15 else b'\n'
        if i == count - 1 and rnd.random() < 0.2:
            end = rnd.choice([b'', b'\r'])
        ours.append(a + end)
        theirs.append(b + end)
    return b''.join(ours), b''.join(theirs)


def shown(name):
    """A name as keyedsum's messages show it."""
    if not any(c < 0x20 or c == 0x7f for c in name):
        return name
    out = bytearray()
    for c in name:
        if c in b'\n\r\t\\':
            out += {10: b'\\n', 13: b'\\r', 9: b'\\t', 0x5c: b'\\\\'}[c]
        elif c < 0x20 or c == 0x7f:
            out += b'\\x%02x' % c
        else:
            out.append(c)
    return bytes(out)


def unquote(text):
    """A name as coreutils' quotef writes it, back to its bytes."""
    out = bytearray()
    i = 0
    escapes = {ord('a'): 7, ord('b'): 8, ord('f'): 12, ord('n'): 10, ord('r'): 13, ord('t'): 9,
               ord('v'): 11, 0x5c: 0x5c, 0x27: 0x27, 0x22: 0x22, ord('?'): 0x3f}
    while i < len(text):
        if text[i:i + 2] == b"$'":
            i += 2
            while text[i] != 0x27:
                if text[i] != 0x5c:
                    out.append(text[i])
                    i += 1
                elif text[i + 1] in escapes:
                    out.append(escapes[text[i + 1]])
                    i += 2
                else:
                    out.append(int(text[i + 1:i + 4], 8))
                    i += 4
            i += 1
        elif text[i] in b'\'"':
            j = text.index(text[i:i + 1], i + 1)
            out += text[i + 1:j]
            i = j + 1
        elif text[i] == 0x5c:
            out.append(text[i + 1])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return bytes(out)


def in_our_words(err, list_names):
    """sha256sum's messages as keyedsum writes them."""
    out = []
    for line in err.split(b'\n')[:-1]:
        body = line[len(b'sha256sum: '):]
        m = re.fullmatch(rb'(.*): (\d+): improperly formatted SHA256 checksum line', body)
        if m:
            body = shown(unquote(m.group(1))) + b': ' + m.group(2) + \
                b': improperly formatted checksum line'
        elif m := re.fullmatch(rb'(.*): (no properly formatted checksum lines found|'
                               rb'no file was verified)', body):
            body = shown(unquote(m.group(1))) + b': ' + m.group(2)
        elif m := re.fullmatch(rb'(.*): read error', body):
            body = b"error reading `" + shown(unquote(m.group(1))) + b"': Is a directory"
        elif m := re.fullmatch(rb'(.*): (Is a directory|No such file or directory|Not a directory)',
                               body):
            name = unquote(m.group(1))
            verb = b'error reading' if m.group(2) == b'Is a directory' else b"can't open"
            body = verb + b" `" + shown(name) + b"': " + m.group(2)
        out.append(b'keyedsum: ' + body)
    text = b''.join(line + b'\n' for line in out)
    for theirs, ours in list_names:
        text = text.replace(theirs, ours)
    return text


def verdicts(out):
    """Verdict lines, those of a name with a carriage return decoded: sha256sum
    9.1 writes it as it is, keyedsum escapes it."""
    lines = []
    for line in out.split(b'\n')[:-1]:
        plain = line
        if line.startswith(b'\\'):
            plain = line[1:].replace(b'\\\\', b'\0').replace(b'\\n', b'\n') \
                .replace(b'\\r', b'\r').replace(b'\0', b'\\')
        lines.append(plain if b'\r' in plain else line)
    return lines


def one_run(keyedsum, seed, contents):
    rnd = random.Random(seed)
    options = [rnd.choice(OPTIONS) for _ in range(rnd.randrange(0, 5))]
    jobs = rnd.choice([[], [], ['--jobs', '3'], ['--jobs=0']])
    lists = rnd.choice([0, 1, 1, 1, 2, 3])
    ours, theirs, names, stdin = [], [], [], (b'', b'')
    for j in range(max(lists, 1)):
        texts = random_list(rnd, contents)
        if lists == 0:
            stdin = texts
        elif rnd.random() < 0.08:
            bad = rnd.choice(['nolist', 'dir'])
            ours.append(bad)
            theirs.append(bad)
        else:
            for text, name, to in zip(texts, (f'K{j}', f'S{j}'), (ours, theirs)):
                with open(name, 'wb') as f:
                    f.write(text)
                to.append(name)
            names.append((f'S{j}'.encode(), f'K{j}'.encode()))
    r = subprocess.run([keyedsum, '--check'] + jobs + options + [KEY.decode()] + ours,
                       input=stdin[0], capture_output=True)
    peer = subprocess.run(['sha256sum', '--check'] + options + theirs, input=stdin[1],
                          capture_output=True)
    expected_err = in_our_words(peer.stderr, names)
    if (verdicts(r.stdout), r.stderr, r.returncode) == \
            (verdicts(peer.stdout), expected_err, peer.returncode):
        return True
    print(f'seed {seed}: keyedsum --check {" ".join(jobs + options)} k3y {" ".join(ours)}')
    for name in ours:
        if os.path.isfile(name):
            print(f'  {name}: {open(name, "rb").read()[:600]!r}')
    print(f'  stdin: {stdin[0][:600]!r}')
    print(f'  stdout {r.stdout!r}\n  wanted {peer.stdout!r}')
    print(f'  stderr {r.stderr[:600]!r}\n  wanted {expected_err[:600]!r}')
    print(f'  status {r.returncode}, wanted {peer.returncode}')
    return False


def main():
    keyedsum, count, seed = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    if not shutil.which('sha256sum'):
        print('sha256sum is not installed')
        return 77
    work = tempfile.mkdtemp(prefix='keyedsum-peer-')
    try:
        os.chdir(work)
        contents = make_files(random.Random(seed))
        failed = sum(not one_run(keyedsum, s, contents) for s in range(seed, seed + count))
    finally:
        os.chdir('/')
        shutil.rmtree(work)
    print(f'{count - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
