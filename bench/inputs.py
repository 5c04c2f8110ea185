"""Deterministic input files for bench/run.

Every generator takes a fixed seed, so two runs on any machine write the same
bytes.  Large files are built from a few MiB of varied content that is then
reordered or re-keyed per repetition; that keeps generation to a few seconds
while the tools still see input that does not repeat at any short period.
"""

import base64
import concurrent.futures
import hashlib
import multiprocessing
import os
import random

MIB = 1 << 20

# Bytes that may form a token (letters, digits and eight punctuation marks).
TOKEN_CHARS = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+="
TOKEN_START = TOKEN_CHARS[:52] + b"-./_*+="
PRINTABLE = bytes(range(32, 127))
# Stray bytes that the scanner reports as errors; used sparingly.
ERRORS = [b"{", b"&", b"\\", b"\x01", b"0:", b"]", b"[[3:abc]3:def"]


def _random_chunk(path, seed, index, chunk, size):
    n = min(chunk, size - index * chunk)
    fd = os.open(path, os.O_WRONLY)
    try:
        os.pwrite(fd, hashlib.shake_128(b"%d/%d" % (seed, index)).digest(n), index * chunk)
    finally:
        os.close(fd)


def random_bytes(path, size, seed):
    """SHAKE-128 stream keyed by the seed and chunk number: no period to
    speak of, and the chunks can be written in parallel."""
    chunk = 4 * MIB
    with open(path, "wb") as out:
        out.truncate(size)
    count = (size + chunk - 1) // chunk
    workers = max(1, min(8, os.cpu_count() or 1, count))
    # Forked workers see this module as it is; no re-import of the caller.
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers, mp_context=context) as pool:
        jobs = [pool.submit(_random_chunk, path, seed, i, chunk, size) for i in range(count)]
        for job in jobs:
            job.result()


def slices(source, directory, count, size):
    """count files of size bytes each, cut one after another from source;
    returns their names (relative to directory), in command-line order."""
    names = []
    with open(source, "rb") as src:
        for i in range(count):
            name = "l%02d.bin" % i
            with open(os.path.join(directory, name), "wb") as out:
                offset, left = i * size, size
                while left > 0:
                    try:
                        n = os.copy_file_range(src.fileno(), out.fileno(), left, offset)
                    except (AttributeError, OSError):
                        src.seek(offset)
                        n = out.write(src.read(min(left, 8 << 20)))
                    if n <= 0:
                        raise OSError("%s is too short for %d slices of %d bytes" % (source, count, size))
                    offset += n
                    left -= n
            names.append(name)
    return names


def small_files(directory, count, size, seed, pattern="f%05d.bin"):
    """Returns the file names (relative to directory), in command-line order."""
    rng = random.Random(seed)
    names = []
    for i in range(count):
        name = pattern % i
        with open(os.path.join(directory, name), "wb") as out:
            out.write(rng.randbytes(size))
        names.append(name)
    return names


def _verbatim(rng, binary):
    if binary:
        n = rng.choice((1, 2, 4, 8, 16, 20, 32, 64, 100, 200))
        data = rng.randbytes(n)
    else:
        n = rng.randint(1, 40)
        data = bytes(rng.choices(PRINTABLE, k=n))
    return b"%d:%s" % (n, data)


def _token(rng):
    n = rng.randint(1, 12)
    return bytes([rng.choice(TOKEN_START)]) + bytes(rng.choices(TOKEN_CHARS, k=n - 1))


def _canonical_expr(rng, depth, out):
    """Appends one expression to the list of byte strings out."""
    roll = rng.random()
    if depth < 6 and roll < 0.30 - 0.04 * depth:
        out.append(b"(")
        for _ in range(rng.randint(1, 6)):
            _canonical_expr(rng, depth + 1, out)
        out.append(b")")
    elif roll < 0.55:
        out.append(_verbatim(rng, binary=False))
    elif roll < 0.80:
        out.append(_verbatim(rng, binary=True))
    elif roll < 0.90:
        # A token must not run into a following length prefix, so it is
        # always closed by white space.
        out.append(_token(rng) + rng.choice((b" ", b" ", b"\n", b"\t")))
    elif roll < 0.95:
        out.append(b"[" + _verbatim(rng, binary=False) + b"]" + _verbatim(rng, binary=False))
    else:
        out.append(rng.choice((b" ", b"\n", b"\r\n", b"  ")))
    if rng.random() < 0.0005:
        out.append(rng.choice(ERRORS))


def _top_items(rng, base_size, make):
    items = []
    total = 0
    while total < base_size:
        parts = []
        make(rng, parts)
        item = b"".join(parts)
        items.append(item)
        total += len(item)
    return items


def _write_shuffled(path, size, rng, items, transport=0):
    """Writes the items in a fresh order per repetition until size bytes.
    With transport, the same bytes as transport blocks of that many bytes
    or a little more, each cut between two items: a "{" there is where a
    datum may begin."""
    with open(path, "wb") as out:
        done = 0
        order = list(range(len(items)))
        while done < size:
            rng.shuffle(order)
            block = b"".join(items[i] for i in order)
            block = block[: size - done]
            if not transport:
                out.write(block)
            else:
                start = end = 0
                for i in order:
                    end = min(end + len(items[i]), len(block))
                    if end - start >= transport or end == len(block):
                        out.write(b"{" + base64.b64encode(block[start:end]) + b"}")
                        start = end
                    if end == len(block):
                        break
            done += len(block)


def canonical_sexp(path, size, seed, base_size=4 * MIB, transport=0):
    """Nested lists, verbatim atoms with printable and binary data, tokens,
    display hints and some white space, with an error every few KiB. With
    transport, the same text as transport blocks of about that size (see
    _write_shuffled)."""
    rng = random.Random(seed)

    def make(rng, parts):
        parts.append(b"(")
        for _ in range(rng.randint(2, 8)):
            _canonical_expr(rng, 1, parts)
        parts.append(b")")

    _write_shuffled(path, size, rng, _top_items(rng, min(base_size, size), make), transport)


def clean_sexp(size, seed):
    """Lists and verbatim atoms only: no tokens, no errors.  Its dump holds
    nothing but rows, which makes it easy to check against the input."""
    rng = random.Random(seed)
    parts = []
    total = 0
    while total < size:
        item = b"(" + b"".join(_verbatim(rng, binary=rng.random() < 0.5) for _ in range(rng.randint(1, 5))) + b")"
        parts.append(item)
        total += len(item)
    return b"".join(parts)


# Short fragments that each raise several scanner events within a few bytes.
DENSE_ATOMS = [b"1:a", b"2:bc", b"3:xyz", b"1:(", b"2:\x00\xff", b"4:abcd"]


def _dense_expr(rng, depth, out):
    out.append(b"(")
    for _ in range(rng.randint(1, 4)):
        roll = rng.random()
        if depth < 3 and roll < 0.35:
            _dense_expr(rng, depth + 1, out)
        elif roll < 0.85:
            out.append(rng.choice(DENSE_ATOMS))
        else:
            out.append(rng.choice((b"d ", b"ab ", b"x.y ")))
    out.append(b")")


def event_dense(path, size, seed, base_size=MIB):
    """Many short lists and atoms, e.g. (1:a(2:bc)d ): an event every two or
    three bytes, which stresses the caret and event lines."""
    rng = random.Random(seed)
    _write_shuffled(path, size, rng, _top_items(rng, min(base_size, size), lambda r, p: _dense_expr(r, 0, p)))
