# A reference model of parenscan in a few lines of Python: the display, the
# scanner and the hex-dump reader, written separately from the C++ code so that
# the two can be compared on random inputs in every option set.
import sys

TOKEN = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+=")
HEXD = set(b"0123456789abcdefABCDEF")

def ws(c): return c in (9,10,11,12,13,32)

class Disp:
    def __init__(s, flags):
        s.f = flags; s.out = []
        s.buf = [0]*16; s.len = 0; s.skip = 0; s.off = 0; s.nb = 0
    def w(s, t): s.out.append(t)
    def flush(s):
        if s.len == 0: return
        s.nb = 0
        s.w(("%08lu " if s.f['decimal'] else "%08lx ").replace('l','') % s.off)
        for i in range(s.len):
            if i == 8: s.w(' ')
            if i < s.skip: s.w('   ')
            else:
                s.w(' %02x' % s.buf[i]); s.off += 1
            s.nb += 1
        for i in range(s.len, 16):
            if i == 8: s.w(' ')
            s.w('   ')
        s.w('  |')
        for i in range(s.len):
            if i < s.skip: s.w(' ')
            else:
                b = s.buf[i]
                s.w(chr(b) if 32 <= b <= 126 and b != 124 else '.')
        s.w('|\n')
        s.len = 0; s.skip = 0
    def add(s, c):
        if s.len >= 16: s.flush()
        s.buf[s.len] = c & 255; s.len += 1
    def cursor(s, flag):
        s.flush()
        s.w(' '*9)
        for i in range(16):
            if i == 8: s.w(' ')
            if i + 1 == s.nb:
                s.w(' ^ ')
                if not flag: break
            else: s.w('   ')
        if flag:
            s.w('   '); s.w(' '*(s.nb-1)); s.w('^')
        s.skip = s.nb; s.len = s.nb
    def err(s, m):
        s.cursor(1); s.w('\n          Error: %s\n' % m)
    def ctl(s, n):
        if s.f['verbose'] and not s.f['advanced']:
            s.cursor(0); s.w('%s\n' % n)
    def chr_(s, c): s.w(chr(c))

def scan(data, d, errs):
    st = 'initial'; length = 0; tok = False; hint = False
    edig = []; hexc = 0
    for c in data:
        d.add(c)
        def begin_lit(c):
            nonlocal st, hexc
            if c == 0x22: d.ctl('beginstring'); st = 'string'
            elif c == 0x23: hexc = 0; d.ctl('beginhex'); st = 'hex'
            else: d.ctl('beginbase64'); st = 'base64'
        if st == 'initial':
            if tok:
                if c in TOKEN: d.chr_(c); continue
                tok = False
            if c in (0x28, 0x29):
                if hint: d.err('unmatched display hint')
                d.ctl('open' if c == 0x28 else 'close'); hint = False
            elif c in (0x22, 0x23, 0x7c): begin_lit(c)
            elif c == 0x5b:
                if hint: d.err('nested display hint')
                hint = True
            elif c == 0x5d:
                if not hint: d.err('no open display hint')
                hint = False
            elif c == 0x30:
                d.err('zero prefixed length'); length = 0; st = 'length'
            elif 0x31 <= c <= 0x39: length = c - 0x30; st = 'length'
            elif c in TOKEN: d.chr_(c); tok = True
            elif ws(c): pass
            elif c == 0x7b: d.err('rescanning is not supported')
            elif c in (0x26, 0x5c): d.err('reserved punctuation detected')
            else: d.err('bad character detected')
        elif st == 'length':
            if 0x30 <= c <= 0x39:
                n = length*10 + c - 0x30
                if n > 4294967295: d.err('overflow in data length'); length = 0; st = 'initial'
                else: length = n
            elif c == 0x3a:
                if length == 0: d.err('no data length'); st = 'initial'
                else: st = 'data_first'
            elif c in (0x22, 0x23, 0x7c): begin_lit(c)
            else: d.err('invalid length specification')
        elif st in ('data_first', 'data'):
            if st == 'data_first': d.ctl('begindata')
            length -= 1
            if length == 0: d.ctl('enddata'); st = 'initial'
            else: st = 'data'
        elif st == 'string':
            if c == 0x22: d.ctl('endstring'); st = 'initial'
            elif c == 0x5c: st = 'escape'
        elif st == 'escape':
            if c in b'btnvfr"\'\\': st = 'string'
            elif 0x30 <= c <= 0x37: edig = [c]; st = 'oct'
            elif c == ord('x'): edig = []; st = 'xhex'
            elif c == 13: st = 'ecr'
            elif c == 10: st = 'elf'
            else: d.err('invalid escape sequence'); st = 'string'
        elif st == 'oct':
            if 0x30 <= c <= 0x37:
                edig.append(c)
                st = 'string' if len(edig) == 3 else 'oct'
            else: st = 'string'
        elif st == 'xhex':
            if c in HEXD:
                edig.append(c)
                st = 'string' if len(edig) == 2 else 'xhex'
            else: st = 'string'
        elif st in ('ecr', 'elf'): st = 'string'
        elif st == 'hex':
            if c in HEXD: hexc += 1
            elif c == 0x23:
                if hexc & 1: d.err('odd number of hex digits')
                d.ctl('endhex'); st = 'initial'
            elif ws(c): pass
            else: d.err('bad hex character')
        elif st == 'base64':
            if c == 0x7c: d.ctl('endbase64'); st = 'initial'
    d.flush()

def hexdecode(raw, errs):
    # returns list of decoded bytes; appends diagnostics to errs
    out = []; i = 0; n = len(raw)
    skip = (32, 10, 13, 9)
    def hv(c):
        if 48 <= c <= 57: return c - 48
        if 97 <= c <= 102: return c - 87
        if 65 <= c <= 70: return c - 55
        return -1
    while True:
        while i < n and raw[i] in skip: i += 1
        if i >= n: return out, None
        h = hv(raw[i]); i += 1
        if h < 0: return out, "non hex-digit encountered\n"
        while i < n and raw[i] in skip: i += 1
        if i >= n: return out, "error reading second hex nibble\n"
        l = hv(raw[i]); i += 1
        if l < 0: return out, "second hex nibble is not a hex-digit\n"
        out.append(h*16+l)

def run(args, files):
    """args: option list; files: list of (name, bytes or None for missing). Returns (stdout, stderr, status).
    Only the paths the differential test uses."""
    flags = dict(assume_hex=0, decimal=0, verbose=0, advanced=0)
    for a in args: flags[a[2:].replace('-','_')] = 1
    d = Disp(flags); err = []; status = 0
    for name, data in files:
        if data is None:
            # flush stdout order: stderr separate stream, record only
            err.append("parenscan: can't open `%s': No such file or directory\n\n" % name); status = 1; continue
        if flags['assume_hex']:
            data, msg = hexdecode(data, err)
            # the diagnostic is written when decoding fails, after the bytes before it were scanned
            scan(data, d, err)
            if msg: err.append("parenscan: " + msg + "\n")
        else:
            scan(data, d, err)
    return ''.join(d.out).encode('latin-1'), ''.join(err).encode(), status
