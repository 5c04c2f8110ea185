#include "scanner.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "display.h"
#include "source.h"
#include "window.h"

namespace {

void init_data() {}
void push_data(int) {}
void flush_data() {}

// Listed in the order of the design; the numbers are part of it.
enum state {
    state_initial,      // between items, or inside a token
    state_length,       // reading the digits of a length prefix
    state_data_first,   // after "N:", before the first data byte
    state_data,         // inside verbatim data, counting down
    state_string,       // inside a quoted string
    state_escape,       // after a backslash in a string
    state_escape_octal, // inside an octal escape
    state_escape_hex,   // inside "\x" and its two digits
    state_escape_cr,    // after backslash and CR
    state_escape_lf,    // after backslash and LF
    state_hex,          // between two '#'
    state_base64,       // between two '|'
};

struct byte_table {
    bool is[256];
};

constexpr byte_table make_table(const char *chars) {
    byte_table t{};
    for (const char *p = chars; *p; ++p)
        t.is[static_cast<unsigned char>(*p)] = true;
    return t;
}

constexpr byte_table token_chars =
    make_table("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+=");
constexpr byte_table hex_digits = make_table("0123456789abcdefABCDEF");
constexpr byte_table base64_chars =
    make_table("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");

// The events, made once so that each report is a fixed-size copy.
constexpr event_name open_event = event_name_of("open");
constexpr event_name close_event = event_name_of("close");
constexpr event_name begindata_event = event_name_of("begindata");
constexpr event_name enddata_event = event_name_of("enddata");
constexpr event_name beginstring_event = event_name_of("beginstring");
constexpr event_name endstring_event = event_name_of("endstring");
constexpr event_name beginhex_event = event_name_of("beginhex");
constexpr event_name endhex_event = event_name_of("endhex");
constexpr event_name beginbase64_event = event_name_of("beginbase64");
constexpr event_name endbase64_event = event_name_of("endbase64");

constexpr int hex_value(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Everything the scanner knows between two bytes; fresh for every stream.
struct scan {
    const datum_hooks *hooks;
    // The program's own hooks do nothing; calls through the table, one per
    // datum byte, would cost more than the rest of the byte's handling.
    bool recording = hooks != &no_datum_hooks;
    state st = state_initial;
    uint32_t length = 0; // length prefix being read, then data bytes to come
    bool in_token = false;
    bool in_hint = false;
    bool zero_lead = false; // the length so far is a lone leading '0'
    uint64_t depth = 0;     // lists open: a count, so that any depth costs nothing
    // The digits of an escape so far, as their value: a sum rather than a
    // buffer, which an index into would keep the whole state in memory.
    int escape_value = 0;
    int escape_count = 0;
    unsigned hex_count = 0;
    // Whether the dump shows the bytes being scanned: not under --check,
    // nor before or after a window. Events are then not shown either.
    bool shown = true;
    bool events = verbose && !advanced;
    const unsigned char *at = nullptr; // the byte being scanned, while not shown
};

// The handlers below are inlined into the byte loops, and no call takes
// the scan state by address, so that the compiler can keep it in registers:
// a state stored to memory and loaded back for every byte costs more than
// the handling of most bytes.
#define SCANNER_INLINE [[gnu::always_inline]] inline

// Every syntax error goes through here, so that the run can count them.
[[gnu::noinline]] void report_error(bool shown, const unsigned char *at, const char *message) {
    ++syntax_errors;
    if (shown)
        printerr(message);
    else if (check_on)
        check_error_at(at, message);
}

SCANNER_INLINE void report(const scan &s, const char *message) {
    report_error(s.shown, s.at, message);
}

SCANNER_INLINE void event(const scan &s, const event_name &name) {
    if (s.events) showevent(name);
}

SCANNER_INLINE void echo(const scan &s, int c) {
    if (s.shown) printchr(c);
}

SCANNER_INLINE void init_datum(const scan &s) {
    if (s.recording) s.hooks->init_data();
}

SCANNER_INLINE void push_datum(const scan &s, int c) {
    if (s.recording) s.hooks->push_data(c);
}

SCANNER_INLINE void flush_datum(const scan &s) {
    if (s.recording) s.hooks->flush_data();
}

// A double quote, '#' or '|' opens a literal, both between items and right
// after a length prefix (whose value is then not used).
SCANNER_INLINE void begin_literal(scan &s, int c) {
    if (c == '"') {
        event(s, beginstring_event);
        s.st = state_string;
    } else if (c == '#') {
        s.hex_count = 0;
        event(s, beginhex_event);
        s.st = state_hex;
    } else {
        event(s, beginbase64_event);
        s.st = state_base64;
    }
    init_datum(s);
}

SCANNER_INLINE void do_initial(scan &s, int c) {
    if (s.in_token) {
        if (token_chars.is[c]) {
            echo(s, c);
            return;
        }
        s.in_token = false;
    }
    switch (c) {
    case '(':
        if (s.in_hint) report(s, "unmatched display hint");
        event(s, open_event);
        s.in_hint = false;
        ++s.depth;
        return;
    case ')':
        if (s.in_hint) report(s, "unmatched display hint");
        if (s.depth > 0)
            --s.depth;
        else if (strict)
            report(s, "unbalanced close parenthesis");
        event(s, close_event);
        s.in_hint = false;
        return;
    case '"':
    case '#':
    case '|': begin_literal(s, c); return;
    case '[':
        if (s.in_hint) report(s, "nested display hint");
        s.in_hint = true;
        return;
    case ']':
        if (!s.in_hint) report(s, "no open display hint");
        s.in_hint = false;
        return;
    // A '0' may be the whole length of an empty datum; only a digit after
    // it shows that it was a prefix.
    case '0':
        s.length = 0;
        s.zero_lead = true;
        s.st = state_length;
        return;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        s.length = static_cast<uint32_t>(c - '0');
        s.st = state_length;
        return;
    case '{': report(s, "rescanning is not supported"); return;
    case '&':
    case '\\': report(s, "reserved punctuation detected"); return;
    default: break;
    }
    if (token_chars.is[c]) {
        echo(s, c);
        s.in_token = true;
    } else if (!whitespace_p(c)) {
        report(s, "bad character detected");
    }
}

SCANNER_INLINE void do_length(scan &s, int c) {
    bool after_zero = s.zero_lead;
    s.zero_lead = false;
    if (c >= '0' && c <= '9') {
        if (after_zero) report(s, "zero prefixed length");
        uint64_t next = uint64_t{s.length} * 10 + static_cast<uint64_t>(c - '0');
        if (next > UINT32_MAX) {
            report(s, "overflow in data length");
            s.length = 0;
            s.st = state_initial;
        } else {
            s.length = static_cast<uint32_t>(next);
        }
    } else if (c == ':') {
        if (s.length == 0) {
            // "0:", the empty datum: it begins and ends at the colon.
            event(s, begindata_event);
            init_datum(s);
            event(s, enddata_event);
            flush_datum(s);
            s.st = state_initial;
        } else {
            s.st = state_data_first;
        }
    } else if (c == '"' || c == '#' || c == '|') {
        begin_literal(s, c);
    } else {
        report(s, "invalid length specification");
    }
}

SCANNER_INLINE void do_data(scan &s, int c) {
    push_datum(s, c);
    if (--s.length == 0) {
        event(s, enddata_event);
        flush_datum(s);
        s.st = state_initial;
    } else {
        s.st = state_data;
    }
}

// Between the first and the last byte of verbatim data no byte is looked at
// and nothing is reported, so those of them already read are shown as one
// block; the last one goes through the byte loop for its event, where the
// event is shown. Short data is left to the byte loop, which costs less than
// the block for a few bytes; data that is not shown costs nothing.
// shown is s.shown, known where the byte loop is compiled.
template <bool shown>
SCANNER_INLINE void take_data_block(scan &s, const unsigned char *&next, const unsigned char *end) {
    // Short data first: in the dump that test alone decides, and the same
    // way for most data, so that the branch predicts well.
    if (shown && s.length <= 4) return;
    uint32_t keep = s.events ? 1 : 0;
    if (s.length <= keep) return;
    size_t held = static_cast<size_t>(end - next);
    size_t k = s.length - keep < held ? s.length - keep : held;
    if (shown) addrawblock(next, k);
    if (s.recording)
        for (size_t i = 0; i < k; ++i)
            s.hooks->push_data(next[i]);
    next += k;
    s.length -= static_cast<uint32_t>(k);
    if (s.length == 0) { // the last byte, whose event is not shown
        flush_datum(s);
        s.st = state_initial;
    }
}

SCANNER_INLINE void do_string(scan &s, int c) {
    if (c == '"') {
        event(s, endstring_event);
        flush_datum(s);
        s.st = state_initial;
    } else if (c == '\\') {
        s.st = state_escape;
    } else {
        push_datum(s, c);
    }
}

// The byte after a backslash in a string.
SCANNER_INLINE void do_escape(scan &s, int c) {
    int value;
    switch (c) {
    case 'b': value = 8; break;
    case 't': value = 9; break;
    case 'n': value = 10; break;
    case 'v': value = 11; break;
    case 'f': value = 12; break;
    case 'r': value = 13; break;
    case '"': value = 34; break;
    case '\'': value = 39; break;
    case '\\': value = 92; break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
        s.escape_value = c - '0';
        s.escape_count = 1;
        s.st = state_escape_octal;
        return;
    case 'x':
        s.escape_value = 0;
        s.escape_count = 0;
        s.st = state_escape_hex;
        return;
    case '\r': s.st = state_escape_cr; return;
    case '\n': s.st = state_escape_lf; return;
    default:
        report(s, "invalid escape sequence");
        s.st = state_string;
        return;
    }
    push_datum(s, value);
    s.st = state_string;
}

// Exactly three digits make an octal escape; values up to 511 pass unchecked.
// A byte that cuts it short is swallowed with the digits, quote or not, which
// is worth a report where the structure is checked: a swallowed quote leaves
// the string open.
SCANNER_INLINE void do_escape_octal(scan &s, int c) {
    s.st = state_string;
    if (c < '0' || c > '7') {
        if (strict) report(s, "invalid escape sequence");
        return;
    }
    s.escape_value = s.escape_value * 8 + (c - '0');
    if (++s.escape_count < 3) {
        s.st = state_escape_octal;
        return;
    }
    push_datum(s, s.escape_value);
}

// Exactly two hex digits after "\x"; cut short like an octal escape.
SCANNER_INLINE void do_escape_hex(scan &s, int c) {
    s.st = state_string;
    if (!hex_digits.is[c]) {
        if (strict) report(s, "invalid escape sequence");
        return;
    }
    s.escape_value = s.escape_value * 16 + hex_value(c);
    if (++s.escape_count < 2) {
        s.st = state_escape_hex;
        return;
    }
    push_datum(s, s.escape_value);
}

SCANNER_INLINE void do_hex(scan &s, int c) {
    if (hex_digits.is[c]) {
        push_datum(s, c);
        ++s.hex_count;
    } else if (c == '#') {
        if (s.hex_count & 1) report(s, "odd number of hex digits");
        event(s, endhex_event);
        flush_datum(s);
        s.st = state_initial;
    } else if (!whitespace_p(c)) {
        report(s, "bad hex character");
    }
}

// Base64 content is passed on as it is; only --strict looks at it.
SCANNER_INLINE void do_base64(scan &s, int c) {
    if (c == '|') {
        event(s, endbase64_event);
        flush_datum(s);
        s.st = state_initial;
    } else {
        if (strict && !base64_chars.is[c] && !whitespace_p(c)) report(s, "bad base64 character");
        push_datum(s, c);
    }
}

// What is still open when the input ends, reported at its last byte: the
// construct the state is in, then the lists around it. A token needs no
// end, and a display hint counts only between items: inside it, the datum
// is the innermost thing left open.
SCANNER_INLINE void report_open_at_end(const scan &s) {
    const char *inner = nullptr;
    switch (s.st) {
    case state_initial:
        if (s.in_hint) inner = "input ends inside a display hint";
        break;
    case state_length: inner = "input ends inside a length"; break;
    case state_data_first:
    case state_data: inner = "input ends inside verbatim data"; break;
    case state_string:
    case state_escape:
    case state_escape_octal:
    case state_escape_hex:
    case state_escape_cr:
    case state_escape_lf: inner = "input ends inside a quoted string"; break;
    case state_hex: inner = "input ends inside a hex literal"; break;
    case state_base64: inner = "input ends inside a base64 literal"; break;
    }
    if (inner) report(s, inner);
    if (s.depth > 0) report(s, "input ends inside a list");
}

} // namespace

const datum_hooks no_datum_hooks = {init_data, push_data, flush_data};
unsigned long syntax_errors;

namespace {

// One byte through the state machine. The verbatim-data states may take
// the bytes after it, up to end, as a block.
// Where nothing is shown, the rest of a length prefix and its colon, as far
// as the block holds them, go through the length state at once, and the
// data after them from its first byte on; so does the rest of a token. A byte of them costs
// no trip through the switch.
SCANNER_INLINE void take_length_run(scan &s, const unsigned char *&next, const unsigned char *end) {
    // The digits and the colon after them; the colon ends the length state.
    while (s.st == state_length && next != end &&
           (static_cast<unsigned>(*next - '0') <= 9 || *next == ':')) {
        s.at = next;
        do_length(s, *next++);
    }
    if (s.st == state_data_first) {
        init_datum(s);
        s.st = state_data;
        take_data_block<false>(s, next, end);
    }
}

// shown is s.shown, known where the byte loop is compiled.
template <bool shown>
SCANNER_INLINE void step(scan &s, int c, const unsigned char *&next, const unsigned char *end) {
    switch (s.st) {
    case state_initial:
        do_initial(s, c);
        if (!shown) {
            if (s.st == state_length) {
                take_length_run(s, next, end);
            } else if (s.in_token) {
                // The rest of a token not shown: nothing to echo.
                while (next != end && token_chars.is[*next])
                    ++next;
            }
        }
        break;
    case state_length:
        do_length(s, c);
        if (!shown) take_length_run(s, next, end);
        break;
    case state_data_first:
        event(s, begindata_event);
        init_datum(s);
        do_data(s, c);
        take_data_block<shown>(s, next, end);
        break;
    case state_data:
        do_data(s, c);
        take_data_block<shown>(s, next, end);
        break;
    case state_string: do_string(s, c); break;
    case state_escape: do_escape(s, c); break;
    case state_escape_octal: do_escape_octal(s, c); break;
    case state_escape_hex: do_escape_hex(s, c); break;
    // A backslash and a line break drop the next byte, whatever it is.
    case state_escape_cr:
    case state_escape_lf: s.st = state_string; break;
    case state_hex: do_hex(s, c); break;
    case state_base64: do_base64(s, c); break;
    }
}

// Where the scan stands in its input: the block held, and how many bytes of
// the stream have been read into blocks so far.
struct cursor {
    FILE *in;
    int blockwise;
    const unsigned char *next = nullptr;
    const unsigned char *end = nullptr;
    unsigned long read = 0;
};

bool next_block(cursor &cur) {
    input_bytes got = my_getblock(cur.in, cur.blockwise);
    if (got.count == 0) return false; // my_getc's -1
    cur.next = got.bytes;
    cur.end = got.bytes + got.count;
    cur.read += got.count;
    return true;
}

// The two byte loops work on copies of the scan state and of the block
// pointers, which nothing else can reach, so that they stay in registers.

// The bytes shown in the dump, to the end of the input.
void scan_shown(scan &state, cursor &cur) {
    scan s = state;
    const unsigned char *next = cur.next, *end = cur.end;
    for (;;) {
        if (next == end) {
            cur.next = next;
            if (!next_block(cur)) break;
            next = cur.next;
            end = cur.end;
        }
        int c = *next++;
        addrawdata(c);
        step<true>(s, c, next, end);
    }
    state = s;
}

// The bytes not shown: for --check, whose writer counts their lines, and
// before a window, until the stream offset until. Returns true there, false
// at the end of the input.
bool scan_hidden(scan &state, cursor &cur, unsigned long until) {
    scan s = state;
    bool reached = false;
    for (;;) {
        unsigned long at = cur.read - static_cast<unsigned long>(cur.end - cur.next);
        if (at == until) {
            reached = true;
            break;
        }
        if (cur.next == cur.end) {
            if (check_on && cur.end) check_block_end(cur.end);
            if (!next_block(cur)) break;
            if (check_on) check_block(cur.next);
            continue;
        }
        const unsigned char *next = cur.next, *stop = cur.end;
        if (until - at < static_cast<unsigned long>(stop - next)) stop = next + (until - at);
        while (next != stop) {
            s.at = next;
            int c = *next++;
            // Between items, the bytes that report nothing (parentheses,
            // the start of a length, white space) are taken here, each by a
            // direct branch, as the tables of state_initial say.
            if (s.st == state_initial && !s.in_token && !s.in_hint) {
                if (c == '(') {
                    ++s.depth;
                    continue;
                }
                if (c == ')' && s.depth > 0) {
                    --s.depth;
                    continue;
                }
                if (c >= '1' && c <= '9') {
                    s.length = static_cast<uint32_t>(c - '0');
                    s.st = state_length;
                    take_length_run(s, next, stop);
                    continue;
                }
                if (whitespace_p(c)) continue;
            }
            step<false>(s, c, next, stop);
        }
        cur.next = next;
    }
    state = s;
    return reached;
}

} // namespace

int parse_and_print(FILE *in, const datum_hooks &hooks) {
    scan s{&hooks};
    cursor cur{in, block_input_p(in)};
    // A window shows nothing before its start or after its end, and --check
    // no dump at all: those bytes are scanned without the display.
    unsigned long start = display_next_offset();
    bool before_window = window::on && start < window::begin;
    if (check_on || before_window || (window::on && start >= window::end)) {
        s.shown = s.events = false;
        unsigned long until = !check_on && before_window ? window::begin - start : ~0UL;
        bool reached = scan_hidden(s, cur, until);
        if (!check_on)
            display_skipped(start, cur.read - static_cast<unsigned long>(cur.end - cur.next));
        if (reached) {
            s.shown = true;
            s.events = verbose && !advanced;
            scan_shown(s, cur);
        }
    } else {
        scan_shown(s, cur);
    }
    // The error number of a failed read, before anything else is printed.
    int read_errno = errno;
    // The display, or --check, still holds the last byte: the reports point
    // at it.
    s.at = nullptr;
    if (strict) report_open_at_end(s);
    flushdatabuffer();
    if (ferror(in)) {
        logit("error reading input: %s\n", strerror(read_errno));
        return -1;
    }
    return 0;
}
