# parenscan --check against nettle's sexp-conv, a reader written by others,
# on random S-expressions in the advanced syntax: trees both accept, and the
# same trees with one display hint left without its string, a hint left
# empty or a length prefix that does not match its literal, which both
# reject; parenscan with the message that says why.
# Usage: sexp_conv_oracle.py PARENSCAN ITERATIONS [SEED]
# Exits 77 (skipped) without sexp-conv.
import base64
import random
import shutil
import subprocess
import sys

LETTERS = 'abcdefghijklmnopqrstuvwxyz'


def text(rng):
    return ''.join(rng.choice(LETTERS + ' ') for _ in range(rng.randrange(1, 8))).encode()


def literal(rng, prefix_fault):
    """A string, in one of the forms with a length; its prefix given, or
    left out, or (prefix_fault) off by some bytes."""
    data = text(rng)
    form = rng.randrange(3 if prefix_fault else 4)
    if form == 0:
        body = b'"' + data + b'"'
    elif form == 1:
        digits = data.hex()
        cut = rng.randrange(len(digits) + 1)
        body = b'#' + digits[:cut].encode() + b' ' * rng.randrange(2) + digits[cut:].encode() + b'#'
    elif form == 2:
        body = b'|' + base64.b64encode(data) + b'|'
    else:
        return b'%d:%s' % (len(data), data)  # verbatim: its prefix is its length
    if prefix_fault:
        return b'%d%s' % (len(data) + rng.choice([-1, 1, 2]), body)
    return (b'%d' % len(data) if rng.random() < 0.5 else b'') + body


def atom(rng, fault):
    if fault != 'prefix' and rng.random() < 0.3:
        value = rng.choice(LETTERS).encode() + text(rng).replace(b' ', b'')
    else:
        value = literal(rng, fault == 'prefix')
    if fault == 'empty':
        return rng.choice([b'[]', b'[ ]', b'[\n]']) + value
    if fault != 'prefix' and rng.random() < 0.3:
        return b'[' + literal(rng, False) + b']' + b' ' * rng.randrange(2) + value
    return value


def tree(rng, depth, faults):
    """A list; each fault in faults (a list, emptied as they are placed)
    goes into one of its items."""
    items = []
    for _ in range(rng.randrange(1, 5)):
        fault = faults.pop() if faults and rng.random() < 0.3 else None
        if fault == 'no_string':
            # A hint with a list after it, or at the end of the list.
            items.append(b'[' + literal(rng, False) + b']')
            if rng.random() < 0.5:
                items.append(tree(rng, depth + 1, []))
            else:
                break
        elif depth < 3 and rng.random() < 0.3:
            if fault:
                faults.append(fault)
            items.append(tree(rng, depth + 1, faults))
        else:
            items.append(atom(rng, fault))
    return b'(' + b' '.join(items) + b')'


MESSAGES = {'no_string': b'display hint without a string',
            'empty': b'empty display hint',
            'prefix': b'length prefix does not match the literal'}


def main():
    program = sys.argv[1]
    iterations = int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    if not shutil.which('sexp-conv'):
        print('sexp-conv not found')
        return 77
    failures = 0
    for _ in range(iterations):
        fault = rng.choice([None, None, 'no_string', 'empty', 'prefix'])
        faults = [fault] if fault else []
        data = tree(rng, 0, faults)
        while faults:  # not placed yet: in a list of its own after the tree
            data = tree(rng, 0, faults)
        peer = subprocess.run(['sexp-conv', '-s', 'canonical'], input=data, capture_output=True)
        ours = subprocess.run([program, '--check'], input=data, capture_output=True)
        expected_status = 2 if fault else 0
        wrong = []
        if (peer.returncode != 0) != (fault is not None):
            wrong.append('sexp-conv status %d' % peer.returncode)
        if ours.returncode != expected_status:
            wrong.append('parenscan status %d' % ours.returncode)
        if fault and MESSAGES[fault] not in ours.stdout:
            wrong.append('no "%s"' % MESSAGES[fault].decode())
        if not fault and ours.stdout:
            wrong.append('errors in a valid tree')
        if wrong:
            failures += 1
            if failures <= 3:
                print('MISMATCH', fault, data, wrong, ours.stdout, peer.stderr)
    print('iterations', iterations, 'failures', failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
