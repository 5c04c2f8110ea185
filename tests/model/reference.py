# A reference model of parenscan in a few lines of Python: the display, the
# scanner and the hex-dump reader, written separately from the C++ code so that
# the two can be compared on random inputs in every option set.
import sys

TOKEN = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+=")
HEXD = set(b"0123456789abcdefABCDEF")

def ws(c): return c in (9,10,11,12,13,32)

class Disp:
    # win: (begin, end) of the bytes shown, by running offset; check: a list
    # that collects the --check lines instead of a dump.
    def __init__(s, flags, win=None, check=None):
        s.f = flags; s.out = []
        s.buf = [0]*16; s.len = 0; s.skip = 0; s.off = 0; s.nb = 0
        s.win = win; s.check = check
        s.name = ''; s.data = b''; s.at = -1  # --check: the stream and the index of its latest byte
    def w(s, t): s.out.append(t)
    def shown(s, o): return s.win is None or s.win[0] <= o < s.win[1]
    def latest(s): return s.off + (s.len - s.skip) - 1
    def flush(s):
        if s.len == 0: return
        if s.check is not None or s.win is not None:
            # positions skip..len-1 hold the offsets off, off+1, ...
            vis = [i for i in range(s.skip, s.len) if s.check is None and s.shown(s.off + i - s.skip)]
            if vis: s.row(vis[0], vis[-1] + 1, s.off + vis[0] - s.skip)
            elif s.check is None and s.skip > 0 and s.shown(s.off - 1): s.row(s.skip, s.skip, s.off)
            s.off += s.len - s.skip; s.nb = s.len; s.len = 0; s.skip = 0
            return
        s.row(s.skip, s.len, s.off)
    def row(s, skip, ln, off):
        plain = s.win is None and s.check is None
        s.nb = 0
        s.w(("%08lu " if s.f['decimal'] else "%08lx ").replace('l','') % off)
        for i in range(ln):
            if i == 8: s.w(' ')
            if i < skip: s.w('   ')
            else:
                s.w(' %02x' % s.buf[i])
                if plain: s.off += 1
            s.nb += 1
        for i in range(ln, 16):
            if i == 8: s.w(' ')
            s.w('   ')
        s.w('  |')
        for i in range(ln):
            if i < skip: s.w(' ')
            else:
                b = s.buf[i]
                s.w(chr(b) if 32 <= b <= 126 and b != 124 else '.')
        s.w('|\n')
        if plain: s.len = 0; s.skip = 0
    def add(s, c):
        if s.len >= 16: s.flush()
        s.buf[s.len] = c & 255; s.len += 1
    def cursor(s, flag):
        if s.win is not None:
            if s.len:
                vis = [i for i in range(s.skip, s.len) if s.shown(s.off + i - s.skip)]
                if vis: s.row(vis[0], s.len, s.off + vis[0] - s.skip)
                else: s.row(s.skip, s.skip, s.off)
                s.off += s.len - s.skip; s.nb = s.len
        else:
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
        if s.check is not None:
            at = s.at
            line = 1 + s.data[:at].count(10)
            col = at - (s.data.rfind(10, 0, at) + 1) + 1
            s.check.append('%s:%d:%d: error: %s (byte %d)\n' % (s.name, line, col, m, at))
            return
        if not s.shown(s.latest()): return
        s.cursor(1); s.w('\n          Error: %s\n' % m)
    def ctl(s, n):
        if s.check is not None or not s.shown(s.latest()): return
        if s.f['verbose'] and not s.f['advanced']:
            s.cursor(0); s.w('%s\n' % n)
    def chr_(s, c):
        if s.check is None and s.shown(s.latest()): s.w(chr(c))

B64 = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")

def scan(data, d, errs, strict=False):
    """Returns the number of syntax errors reported."""
    st = 'initial'; length = 0; tok = False; hint = False
    edig = []; hexc = 0; zlead = False; depth = 0
    nerr = [0]
    def err(m):
        nerr[0] += 1; d.err(m)
    d.data = bytes(data)
    for at, c in enumerate(data):
        d.at = at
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
            if c == 0x28:
                if hint: err('unmatched display hint')
                d.ctl('open'); hint = False; depth += 1
            elif c == 0x29:
                if hint: err('unmatched display hint')
                if depth: depth -= 1
                elif strict: err('unbalanced close parenthesis')
                d.ctl('close'); hint = False
            elif c in (0x22, 0x23, 0x7c): begin_lit(c)
            elif c == 0x5b:
                if hint: err('nested display hint')
                hint = True
            elif c == 0x5d:
                if not hint: err('no open display hint')
                hint = False
            elif c == 0x30:
                length = 0; st = 'length'; zlead = True
            elif 0x31 <= c <= 0x39: length = c - 0x30; st = 'length'
            elif c in TOKEN: d.chr_(c); tok = True
            elif ws(c): pass
            elif c == 0x7b: err('rescanning is not supported')
            elif c in (0x26, 0x5c): err('reserved punctuation detected')
            else: err('bad character detected')
        elif st == 'length':
            z = zlead; zlead = False
            if 0x30 <= c <= 0x39:
                if z: err('zero prefixed length')
                n = length*10 + c - 0x30
                if n > 4294967295: err('overflow in data length'); length = 0; st = 'initial'
                else: length = n
            elif c == 0x3a:
                if length == 0: d.ctl('begindata'); d.ctl('enddata'); st = 'initial'
                else: st = 'data_first'
            elif c in (0x22, 0x23, 0x7c): begin_lit(c)
            else: err('invalid length specification')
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
            else: err('invalid escape sequence'); st = 'string'
        elif st == 'oct':
            if 0x30 <= c <= 0x37:
                edig.append(c)
                st = 'string' if len(edig) == 3 else 'oct'
            else:
                if strict: err('invalid escape sequence')
                st = 'string'
        elif st == 'xhex':
            if c in HEXD:
                edig.append(c)
                st = 'string' if len(edig) == 2 else 'xhex'
            else:
                if strict: err('invalid escape sequence')
                st = 'string'
        elif st in ('ecr', 'elf'): st = 'string'
        elif st == 'hex':
            if c in HEXD: hexc += 1
            elif c == 0x23:
                if hexc & 1: err('odd number of hex digits')
                d.ctl('endhex'); st = 'initial'
            elif ws(c): pass
            else: err('bad hex character')
        elif st == 'base64':
            if c == 0x7c: d.ctl('endbase64'); st = 'initial'
            elif strict and c not in B64 and not ws(c): err('bad base64 character')
    if strict:
        inner = {'length': 'a length', 'data_first': 'verbatim data', 'data': 'verbatim data',
                 'string': 'a quoted string', 'escape': 'a quoted string', 'oct': 'a quoted string',
                 'xhex': 'a quoted string', 'ecr': 'a quoted string', 'elf': 'a quoted string',
                 'hex': 'a hex literal', 'base64': 'a base64 literal'}.get(st)
        if st == 'initial' and hint: inner = 'a display hint'
        if inner: err('input ends inside ' + inner)
        if depth: err('input ends inside a list')
    d.flush()
    return nerr[0]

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

def run(args, files, stdin_name=None):
    """args: option list; files: list of (name, bytes or None for missing). Returns (stdout, stderr, status).
    Only the paths the differential test uses."""
    flags = dict(assume_hex=0, decimal=0, verbose=0, advanced=0, strict=0, check=0)
    skip = None; length = None
    for a in args:
        if a.startswith('--skip='): skip = int(a[7:], 0) if a[7:9] == '0x' else int(a[7:], 10)
        elif a.startswith('--length='): length = int(a[9:], 0) if a[9:11] == '0x' else int(a[9:], 10)
        else: flags[a[2:].replace('-','_')] = 1
    strict = flags['strict'] or flags['check']
    if flags['check']: flags['verbose'] = flags['advanced'] = flags['decimal'] = 0
    win = None; budget = None
    if skip is not None or length is not None:
        b = skip or 0; e = b + length if length is not None else 1 << 64
        win = (b, e)
        if not strict: budget = e
    lines = [] if flags['check'] else None
    d = Disp(flags, win, lines); err = []; status = 0; nerr = 0; failing = 0; broken = False
    for name, data in files:
        if data is None:
            # flush stdout order: stderr separate stream, record only
            err.append("parenscan: can't open `%s': No such file or directory\n\n" % name); status = 1; continue
        msg = None
        if flags['assume_hex']:
            data, msg = hexdecode(data, err)
        if budget is not None:
            # reading stops at the end of the window, before any decoding error after it
            if len(data) >= budget: data = data[:budget]; msg = None
            budget -= len(data)
        d.name = stdin_name or name
        n = scan(data, d, err, strict)
        nerr += n; failing += n > 0
        # the diagnostic is written when decoding fails, after the bytes before it were scanned
        if msg: err.append("parenscan: " + msg + "\n"); broken = True
    if strict and broken: status = 1
    if flags['check'] and nerr:
        err.append("parenscan: %d syntax error%s in %d of %d file%s\n\n" % (
            nerr, '' if nerr == 1 else 's', failing, len(files), '' if len(files) == 1 else 's'))
    if status == 0 and strict and nerr: status = 2
    out = ''.join(lines) if lines is not None else ''.join(d.out)
    return out.encode('latin-1'), ''.join(err).encode(), status
