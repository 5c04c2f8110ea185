# A reference model of parenscan in a few lines of Python: the display, the
# scanner and the hex-dump reader, written separately from the C++ code so that
# the two can be compared on random inputs in every option set.

TOKEN_CHARS = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+=")
HEX_DIGITS = set(b"0123456789abcdefABCDEF")
BASE64_DIGITS = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
BASE64_CHARS = BASE64_DIGITS | {0x3d}


def whitespace(c):
    return c in (9, 10, 11, 12, 13, 32)


class Display:
    """The dump: rows of 16 positions, cut by caret lines.

    window: (begin, end) of the bytes shown, by running offset; check: a list
    that collects the --check lines instead of a dump."""

    def __init__(self, flags, window=None, check=None):
        self.flags = flags
        self.out = []
        self.row = [0] * 16
        self.held = 0  # positions held
        self.skip = 0  # positions already shown under a caret
        self.offset = 0  # bytes shown so far
        self.printed = 0  # positions of the last row line
        self.window = window
        self.check = check
        # --check: the stream and the index of its latest byte
        self.name = ''
        self.data = b''
        self.at = -1
        # a hex dump: the (line, column) of each byte's first digit, and the
        # --check line of a decoding failure, found before the end of input
        self.places = None
        self.undecodable = None

    def write(self, text):
        self.out.append(text)

    def shown(self, offset):
        return self.window is None or self.window[0] <= offset < self.window[1]

    def latest(self):
        return self.offset + (self.held - self.skip) - 1

    def flush(self):
        if self.held == 0:
            return
        if self.check is not None or self.window is not None:
            # positions skip..held-1 hold the offsets offset, offset+1, ...
            visible = [i for i in range(self.skip, self.held)
                       if self.check is None and self.shown(self.offset + i - self.skip)]
            if visible:
                self.row_line(visible[0], visible[-1] + 1, self.offset + visible[0] - self.skip)
            elif self.check is None and self.skip > 0 and self.shown(self.offset - 1):
                self.row_line(self.skip, self.skip, self.offset)
            self.offset += self.held - self.skip
            self.printed = self.held
            self.held = 0
            self.skip = 0
            return
        self.row_line(self.skip, self.held, self.offset)

    def row_line(self, skip, length, offset):
        plain = self.window is None and self.check is None
        self.printed = 0
        self.write(("%08u " if self.flags['decimal'] else "%08x ") % offset)
        for i in range(length):
            if i == 8:
                self.write(' ')
            if i < skip:
                self.write('   ')
            else:
                self.write(' %02x' % self.row[i])
                if plain:
                    self.offset += 1
            self.printed += 1
        for i in range(length, 16):
            if i == 8:
                self.write(' ')
            self.write('   ')
        self.write('  |')
        for i in range(length):
            if i < skip:
                self.write(' ')
            else:
                b = self.row[i]
                self.write(chr(b) if 32 <= b <= 126 and b != 124 else '.')
        self.write('|\n')
        if plain:
            self.held = 0
            self.skip = 0

    def add(self, c):
        if self.held >= 16:
            self.flush()
        self.row[self.held] = c & 255
        self.held += 1

    def caret(self, second):
        if self.window is not None:
            if self.held:
                visible = [i for i in range(self.skip, self.held) if self.shown(self.offset + i - self.skip)]
                if visible:
                    self.row_line(visible[0], self.held, self.offset + visible[0] - self.skip)
                else:
                    self.row_line(self.skip, self.skip, self.offset)
                self.offset += self.held - self.skip
                self.printed = self.held
        else:
            self.flush()
        self.write(' ' * 9)
        for i in range(16):
            if i == 8:
                self.write(' ')
            if i + 1 == self.printed:
                self.write(' ^ ')
                if not second:
                    break
            else:
                self.write('   ')
        if second:
            self.write('   ')
            self.write(' ' * (self.printed - 1))
            self.write('^')
        self.skip = self.printed
        self.held = self.printed

    def error(self, message, place=None):
        if self.check is not None:
            at = max(self.at, 0)
            if place is not None:
                line, column = place
            elif self.places is not None:
                line, column = self.places[at]
            else:
                line = 1 + self.data[:at].count(10)
                column = at - (self.data.rfind(10, 0, at) + 1) + 1
            self.check.append('%s:%d:%d: error: %s (byte %d)\n' % (self.name, line, column, message, at))
            return
        if self.at < 0:
            # no byte of the stream yet: the error line alone
            if self.shown(self.offset):
                self.write('          Error: %s\n' % message)
            return
        if not self.shown(self.latest()):
            return
        self.caret(True)
        self.write('\n          Error: %s\n' % message)

    def event(self, name):
        if self.check is not None or not self.shown(self.latest()):
            return
        if self.flags['verbose'] and not self.flags['advanced']:
            self.caret(False)
            self.write('%s\n' % name)

    def echo(self, c):
        if self.check is None and self.shown(self.latest()):
            self.write(chr(c))


ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
TRANSPORT_FAULTS = {
    'bad': 'bad character in a transport block',
    'place': 'misplaced padding in a transport block',
    'bits': 'nonzero padding bits in a transport block',
    'no_padding': 'missing padding in a transport block',
    'partial': 'incomplete group in a transport block',
    'ends': 'input ends inside a transport block',
}
FAULT_ROOM = 64  # faults held for one byte; more are reported at the latest


class Source:
    """The stream a scan reads: the input as written, or under --transport,
    in a transport block (begun by the scan at a '{', or by the input's first
    byte), the bytes its base64 text encodes.  next() gives (byte, place as
    written, faults to report at it) or ('latest', faults) for faults to
    report at the latest byte, or None at the end; a fault is (message,
    place of the character at fault)."""

    def __init__(self, raw, transport, places=None, budget=None):
        self.raw = raw
        self.transport = transport
        self.places = places
        self.budget = budget  # stream bytes still to read, or None
        self.i = 0
        self.inside = False
        self.held = []
        self.out = []  # decoded (byte, place) not yet handed out
        self.line, self.column = 1, 1  # of raw[i]
        if transport and raw[:1] == b'{':
            self.begin()

    def advance(self):
        place = (self.line, self.column)
        if self.raw[self.i] == 10:
            self.line, self.column = self.line + 1, 1
        else:
            self.column += 1
        self.i += 1
        return place

    def begin(self):
        """The '{' at raw[i] begins a block (the scan has taken it back)."""
        self.last = self.advance()
        self.inside = True
        self.bits = self.count = self.padding = 0
        self.padded = False
        self.value_place = None

    def fault(self, kind, place):
        self.held.append((TRANSPORT_FAULTS[kind], place))

    def decode_one(self):
        """One character of a block's text."""
        c = self.raw[self.i]
        here = self.advance()
        self.last = here
        if c in ALPHABET:
            if self.padded:
                self.fault('place', here)
            self.padded = False
            self.bits = self.bits << 6 | ALPHABET.index(c)
            self.count += 1
            if self.count >= 2:
                self.out.append(((self.bits >> (2 * (4 - self.count))) & 255, self.value_place))
            if self.count == 4:
                self.bits = self.count = 0
            self.value_place = here
        elif c == 0x3d:
            if self.padded or self.count < 2:
                self.fault('place', here)
                return
            if self.padding == 0 and self.bits & ((1 << (2 * (4 - self.count))) - 1):
                self.fault('bits', here)
            self.padding += 1
            if self.padding == 4 - self.count:
                self.bits = self.count = self.padding = 0
                self.padded = True
        elif c == 0x7d:
            if self.count == 1:
                self.fault('partial', here)
            elif self.count > 1:
                self.fault('no_padding', here)
            self.inside = False
        elif not whitespace(c):
            self.fault('bad', here)

    def next(self):
        if self.budget == 0:
            return None
        while True:
            if self.out:
                byte, place = self.out.pop(0)
                faults, self.held = self.held, []
                break
            if self.held and (not self.inside or len(self.held) >= FAULT_ROOM):
                faults, self.held = self.held, []
                return ('latest', faults)
            if self.i >= len(self.raw):
                if self.inside:
                    self.inside = False
                    self.held.append((TRANSPORT_FAULTS['ends'], self.last))
                    continue
                return None
            if self.inside:
                self.decode_one()
                continue
            if self.places is not None:
                place = self.places[self.i]
                self.i += 1
            else:
                place = self.advance()
            byte, faults = self.raw[self.i - 1], []
            break
        if self.budget is not None:
            self.budget -= 1
        return byte, place, faults


def first_bytes(source):
    """The first three bytes of the stream as the byte order mark's check
    sees them: none after a fault of a transport block."""
    out = b''
    while len(out) < 3:
        item = source.next()
        if item is None or item[0] == 'latest' or item[2]:
            break
        out += bytes([item[0]])
    return out


def scan(data, display, strict=False, source=None):
    """Scans one stream; returns the number of syntax errors reported."""
    state = 'initial'
    length = 0
    in_token = False
    in_hint = False
    escape_digits = []
    hex_count = 0
    zero_lead = False
    depth = 0
    # --strict: what is still to check of a hint ('blank': open and nothing
    # but white space in it; 'closed': closed, no string after it yet), the
    # length prefix of the literal being read (None: none) and the bytes it
    # decodes to so far (hex: digits, base64: digits)
    hint = None
    prefix = None
    decoded = 0
    if source is None:
        source = Source(data, False, display.places)
    if strict:
        bom = first_bytes(Source(source.raw, source.transport, source.places)) == b'\xef\xbb\xbf'
    else:
        bom = False
    errors = [0]

    def error(message, place=None):
        errors[0] += 1
        display.error(message, place)

    def hint_closed():
        nonlocal hint
        if hint == 'closed':
            error('display hint without a string')
        hint = None

    def check_prefix(n):
        if strict and prefix is not None and n != prefix:
            error('length prefix does not match the literal')

    display.data = bytes(data)
    display.at = -1
    stream = []  # the bytes scanned
    places = []  # and their places as written
    display.places = places
    while True:
        item = source.next()
        if item is None:
            break
        if item[0] == 'latest':
            for message, place in item[1]:
                error(message, place)
            continue
        c, place, faults = item
        if source.transport and state == 'initial' and c == 0x7b and not source.inside:
            # a transport block: the brace is no byte of the stream
            source.i -= 1
            source.line, source.column = place
            if source.budget is not None:
                source.budget += 1
            source.begin()
            in_token = False
            continue
        at = len(stream)
        stream.append(c)
        places.append(place)
        display.at = at
        display.add(c)
        if faults:
            # a token's character is echoed before the row that the report
            # at it prints; the byte is then done
            if state == 'initial' and c in TOKEN_CHARS and (in_token or not 0x30 <= c <= 0x39):
                display.echo(c)
                for message, place in faults:
                    error(message, place)
                if not in_token:
                    in_token = True
                    hint = None
                continue
            for message, place in faults:
                error(message, place)

        def begin_literal(c, prefixed):
            nonlocal state, hex_count, prefix, decoded
            prefix = length if prefixed else None
            decoded = 0
            if c == 0x22:
                display.event('beginstring')
                state = 'string'
            elif c == 0x23:
                hex_count = 0
                display.event('beginhex')
                state = 'hex'
            else:
                display.event('beginbase64')
                state = 'base64'

        if state == 'initial':
            if in_token:
                if c in TOKEN_CHARS:
                    display.echo(c)
                    continue
                in_token = False
            if c == 0x28:
                if in_hint:
                    error('unmatched display hint')
                hint_closed()
                display.event('open')
                in_hint = False
                depth += 1
            elif c == 0x29:
                if in_hint:
                    error('unmatched display hint')
                if depth:
                    depth -= 1
                elif strict:
                    error('unbalanced close parenthesis')
                hint_closed()
                display.event('close')
                in_hint = False
            elif c in (0x22, 0x23, 0x7c):
                begin_literal(c, False)
                hint = None
            elif c == 0x5b:
                if in_hint:
                    error('nested display hint')
                    hint = None
                else:
                    hint_closed()
                    hint = 'blank'
                in_hint = True
            elif c == 0x5d:
                if not in_hint:
                    error('no open display hint')
                elif strict:
                    if hint == 'blank':
                        error('empty display hint')
                    hint = 'closed'
                in_hint = False
            elif c == 0x30:
                length = 0
                state = 'length'
                zero_lead = True
                hint = None
            elif 0x31 <= c <= 0x39:
                length = c - 0x30
                state = 'length'
                hint = None
            elif c in TOKEN_CHARS:
                display.echo(c)
                in_token = True
                hint = None
            elif whitespace(c):
                pass
            else:
                if c == 0x7b:
                    error('rescanning is not supported')
                    hint_closed()
                elif c in (0x26, 0x5c):
                    error('reserved punctuation detected')
                elif bom and at < 3:
                    if at == 0:
                        error('byte order mark at the start of the input')
                else:
                    error('bad character detected')
                if in_hint:
                    hint = None
        elif state == 'length':
            after_zero = zero_lead
            zero_lead = False
            if 0x30 <= c <= 0x39:
                if after_zero:
                    error('zero prefixed length')
                n = length * 10 + c - 0x30
                if n > 4294967295:
                    error('overflow in data length')
                    length = 0
                    state = 'initial'
                else:
                    length = n
            elif c == 0x3a:
                if length == 0:
                    display.event('begindata')
                    display.event('enddata')
                    state = 'initial'
                else:
                    state = 'data_first'
            elif c in (0x22, 0x23, 0x7c):
                begin_literal(c, True)
            else:
                error('invalid length specification')
        elif state in ('data_first', 'data'):
            if state == 'data_first':
                display.event('begindata')
            length -= 1
            if length == 0:
                display.event('enddata')
                state = 'initial'
            else:
                state = 'data'
        elif state == 'string':
            if c == 0x22:
                check_prefix(decoded)
                display.event('endstring')
                state = 'initial'
            elif c == 0x5c:
                state = 'escape'
            else:
                decoded += 1
        elif state == 'escape':
            if c in b'btnvfr"\'\\':
                decoded += 1
                state = 'string'
            elif 0x30 <= c <= 0x37:
                escape_digits = [c]
                state = 'octal'
            elif c == ord('x'):
                escape_digits = []
                state = 'hex_escape'
            elif c == 13:
                state = 'escape_cr'
            elif c == 10:
                state = 'escape_lf'
            else:
                error('invalid escape sequence')
                state = 'string'
        elif state == 'octal':
            if 0x30 <= c <= 0x37:
                escape_digits.append(c)
                state = 'string' if len(escape_digits) == 3 else 'octal'
                decoded += state == 'string'
            else:
                if strict:
                    error('invalid escape sequence')
                state = 'string'
        elif state == 'hex_escape':
            if c in HEX_DIGITS:
                escape_digits.append(c)
                state = 'string' if len(escape_digits) == 2 else 'hex_escape'
                decoded += state == 'string'
            else:
                if strict:
                    error('invalid escape sequence')
                state = 'string'
        elif state in ('escape_cr', 'escape_lf'):
            # dropped, but text to a length prefix unless it completes the
            # line break
            decoded += c != (10 if state == 'escape_cr' else 13)
            state = 'string'
        elif state == 'hex':
            if c in HEX_DIGITS:
                hex_count += 1
            elif c == 0x23:
                if hex_count & 1:
                    error('odd number of hex digits')
                check_prefix(hex_count // 2)
                display.event('endhex')
                state = 'initial'
            elif whitespace(c):
                pass
            else:
                error('bad hex character')
        elif state == 'base64':
            if c == 0x7c:
                check_prefix(decoded * 6 // 8)
                display.event('endbase64')
                state = 'initial'
            else:
                if strict and c not in BASE64_CHARS and not whitespace(c):
                    error('bad base64 character')
                decoded += c in BASE64_DIGITS
    if display.undecodable:
        display.check.append(display.undecodable)
    if strict:
        if hint == 'closed':
            error('display hint without a string')
        inner = {'length': 'a length', 'data_first': 'verbatim data', 'data': 'verbatim data',
                 'string': 'a quoted string', 'escape': 'a quoted string', 'octal': 'a quoted string',
                 'hex_escape': 'a quoted string', 'escape_cr': 'a quoted string',
                 'escape_lf': 'a quoted string', 'hex': 'a hex literal',
                 'base64': 'a base64 literal'}.get(state)
        if state == 'initial' and in_hint:
            inner = 'a display hint'
        if inner:
            error('input ends inside ' + inner)
        if depth:
            error('input ends inside a list')
    display.flush()
    return errors[0]


def hex_decode(raw):
    """The bytes of a hex dump, the (line, column) of each one's first digit,
    and the diagnostic that stopped it with its place (or None)."""
    out = []
    places = []
    i = 0
    n = len(raw)
    skipped = (32, 10, 13, 9)

    def value(c):
        if 48 <= c <= 57:
            return c - 48
        if 97 <= c <= 102:
            return c - 87
        if 65 <= c <= 70:
            return c - 55
        return -1

    def place(i):
        return 1 + raw[:i].count(10), i - (raw.rfind(10, 0, i) + 1) + 1

    while True:
        while i < n and raw[i] in skipped:
            i += 1
        if i >= n:
            return out, places, None
        first = i
        high = value(raw[i])
        i += 1
        if high < 0:
            return out, places, ("non hex-digit encountered", place(first))
        while i < n and raw[i] in skipped:
            i += 1
        if i >= n:
            return out, places, ("error reading second hex nibble", place(first))
        low = value(raw[i])
        i += 1
        if low < 0:
            return out, places, ("second hex nibble is not a hex-digit", place(i - 1))
        out.append(high * 16 + low)
        places.append(place(first))


def run(args, files):
    """args: the option list; files: (name, bytes, or None for a missing
    file). Returns (stdout, stderr, status), for the paths the differential
    test uses."""
    flags = dict(assume_hex=0, transport=0, decimal=0, verbose=0, advanced=0, strict=0, check=0)
    skip = None
    length = None
    for a in args:
        if a.startswith('--skip='):
            skip = int(a[7:], 0) if a[7:9] == '0x' else int(a[7:], 10)
        elif a.startswith('--length='):
            length = int(a[9:], 0) if a[9:11] == '0x' else int(a[9:], 10)
        else:
            flags[a[2:].replace('-', '_')] = 1
    strict = flags['strict'] or flags['check']
    if flags['check']:
        flags['verbose'] = flags['advanced'] = flags['decimal'] = 0
    window = None
    budget = None
    if skip is not None or length is not None:
        begin = skip or 0
        # past the largest offset: to the end
        end = min(begin + length, (1 << 64) - 1) if length is not None else 1 << 64
        window = (begin, end)
        if not strict:
            budget = end
    lines = [] if flags['check'] else None
    display = Display(flags, window, lines)
    err = []
    status = 0
    errors = 0
    failing = 0
    broken = False
    for name, data in files:
        if data is None:
            err.append("parenscan: can't open `%s': No such file or directory\n\n" % name)
            status = 1
            continue
        message = None
        display.places = display.undecodable = None
        if flags['assume_hex']:
            data, display.places, message = hex_decode(data)
        if budget is not None and not flags['transport']:
            # reading stops at the end of the window, before any decoding error after it
            if len(data) >= budget:
                data = data[:budget]
                message = None
            budget -= len(data)
        display.name = name
        if message and flags['check']:
            # a line of --check, at the offending character, counted with the errors
            text, (line, column) = message
            display.undecodable = '%s:%d:%d: error: %s (byte %d)\n' % (name, line, column, text, len(data))
        source = Source(data, flags['transport'], display.places,
                        budget if flags['transport'] else None)
        n = scan(data, display, strict, source) + (display.undecodable is not None)
        if flags['transport'] and budget is not None:
            budget = source.budget
        errors += n
        failing += n > 0
        # the diagnostic is written when decoding fails, after the bytes before it were scanned
        if message:
            if not flags['check']:
                err.append("parenscan: " + message[0] + "\n\n")
            broken = True
    if strict and broken:
        status = 1
    if flags['check'] and errors:
        err.append("parenscan: %d syntax error%s in %d of %d file%s\n\n" % (
            errors, '' if errors == 1 else 's', failing, len(files), '' if len(files) == 1 else 's'))
    if status == 0 and strict and errors:
        status = 2
    out = ''.join(lines) if lines is not None else ''.join(display.out)
    return out.encode('latin-1'), ''.join(err).encode(), status
