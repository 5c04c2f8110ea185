#include "scanner.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes16.h"
#include "check.h"
#include "display.h"
#include "output.h"
#include "settings.h"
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

constexpr auto byte_set(const char *chars) {
    std::array<bool, 256> t{};
    for (const char *p = chars; *p; ++p)
        t[static_cast<unsigned char>(*p)] = true;
    return t;
}

constexpr auto token_chars =
    byte_set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+=");
constexpr auto base64_chars =
    byte_set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");

// What a byte does between items: the rows of the table of state_initial.
enum initial_class : unsigned char {
    bad_byte, // any other byte
    open_list,
    close_list,
    literal, // a double quote, '#' or '|'
    hint_open,
    hint_close,
    zero,  // a length of 0, or the start of a zero-prefixed one
    digit, // '1' to '9'
    token, // any other token character
    blank,
    brace,
    reserved, // '&' and the backslash
};

constexpr auto initial_classes = [] {
    std::array<initial_class, 256> t{};
    for (int c = 0; c < 256; ++c)
        if (token_chars[c]) t[c] = token;
    for (int c = '1'; c <= '9'; ++c)
        t[c] = digit;
    for (int c : {9, 10, 11, 12, 13, 32})
        t[c] = blank;
    t['('] = open_list;
    t[')'] = close_list;
    t['"'] = t['#'] = t['|'] = literal;
    t['['] = hint_open;
    t[']'] = hint_close;
    t['0'] = zero;
    t['{'] = brace;
    t['&'] = t['\\'] = reserved;
    return t;
}();

// The events and errors, made once so that each report is a fixed-size copy.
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

constexpr error_message unmatched_hint = error_message_of("unmatched display hint");
constexpr error_message nested_hint = error_message_of("nested display hint");
constexpr error_message no_open_hint = error_message_of("no open display hint");
constexpr error_message zero_prefixed = error_message_of("zero prefixed length");
constexpr error_message rescanning = error_message_of("rescanning is not supported");
constexpr error_message reserved_punctuation = error_message_of("reserved punctuation detected");
constexpr error_message bad_character = error_message_of("bad character detected");
constexpr error_message length_overflow = error_message_of("overflow in data length");
constexpr error_message invalid_length = error_message_of("invalid length specification");
constexpr error_message invalid_escape = error_message_of("invalid escape sequence");
constexpr error_message odd_hex_digits = error_message_of("odd number of hex digits");
constexpr error_message bad_hex = error_message_of("bad hex character");
// With --strict only.
constexpr error_message unbalanced_close = error_message_of("unbalanced close parenthesis");
constexpr error_message bad_base64 = error_message_of("bad base64 character");
constexpr error_message ends_in_length = error_message_of("input ends inside a length");
constexpr error_message ends_in_data = error_message_of("input ends inside verbatim data");
constexpr error_message ends_in_string = error_message_of("input ends inside a quoted string");
constexpr error_message ends_in_hex = error_message_of("input ends inside a hex literal");
constexpr error_message ends_in_base64 = error_message_of("input ends inside a base64 literal");
constexpr error_message ends_in_hint = error_message_of("input ends inside a display hint");
constexpr error_message ends_in_list = error_message_of("input ends inside a list");

// Everything the scanner knows between two bytes; fresh for every stream.
struct scan {
    const datum_hooks *hooks;
    bool recording = hooks->called;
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
    bool events = settings.verbose && !settings.advanced;
    const unsigned char *at = nullptr; // the byte being scanned
    // Where shown, the first byte not yet handed to the display. The display
    // gets the bytes read in spans, when a report, a token or the end of a
    // block needs them there; in between, a byte costs it nothing.
    const unsigned char *pending = nullptr;
};

// The handlers below are inlined into the byte loops, and no call takes
// the scan state by address, so that the compiler can keep it in registers:
// a state stored to memory and loaded back for every byte costs more than
// the handling of most bytes.
#define SCANNER_INLINE [[gnu::always_inline]] inline

// Hands the bytes read up to end to the display.
SCANNER_INLINE void show_to(scan &s, const unsigned char *end) {
    if (end == s.pending) return;
    addrawdata(s.pending, static_cast<size_t>(end - s.pending));
    s.pending = end;
}

// The bytes read up to and with the one being scanned, which a report at it
// hands to the display: none if they are there already.
SCANNER_INLINE size_t take_pending(scan &s) {
    size_t n = static_cast<size_t>(s.at + 1 - s.pending);
    s.pending = s.at + 1;
    return n;
}

// Every syntax error goes through here, so that the run can count them.
[[gnu::noinline]] void report_error(bool shown, const unsigned char *at,
                                    const error_message &message, const unsigned char *bytes,
                                    size_t n) {
    ++syntax_errors;
    if (shown)
        printerr(message, bytes, n);
    else if (settings.check)
        check_error_at(at, message.text, static_cast<size_t>(message.len - 1));
}

// At the byte being scanned; with none (the end of the input), at the latest
// one.
SCANNER_INLINE void report(scan &s, const error_message &message) {
    const unsigned char *bytes = s.pending;
    size_t n = s.shown && s.at ? take_pending(s) : 0;
    report_error(s.shown, s.at, message, bytes, n);
}

SCANNER_INLINE void event(scan &s, const event_name &name) {
    if (!s.events) return;
    const unsigned char *bytes = s.pending;
    printctl(name, bytes, take_pending(s));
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

// A token character continues a token; its echo is the byte loop's (see
// take_token).
SCANNER_INLINE void do_initial(scan &s, int c) {
    if (s.in_token) {
        if (token_chars[c]) return;
        s.in_token = false;
    }
    // Tested in turn rather than by a switch: each test is a branch of its
    // own, which predicts better than one jump through a table for all.
    const initial_class k = initial_classes[c];
    if (k == digit) {
        s.length = static_cast<uint32_t>(c - '0');
        s.st = state_length;
    } else if (k == open_list) {
        if (s.in_hint) report(s, unmatched_hint);
        event(s, open_event);
        s.in_hint = false;
        ++s.depth;
    } else if (k == close_list) {
        if (s.in_hint) report(s, unmatched_hint);
        if (s.depth > 0)
            --s.depth;
        else if (settings.strict)
            report(s, unbalanced_close);
        event(s, close_event);
        s.in_hint = false;
    } else if (k == token) {
        s.in_token = true;
    } else if (k == blank) {
    } else if (k == literal) {
        begin_literal(s, c);
    } else if (k == hint_open) {
        if (s.in_hint) report(s, nested_hint);
        s.in_hint = true;
    } else if (k == hint_close) {
        if (!s.in_hint) report(s, no_open_hint);
        s.in_hint = false;
    } else if (k == zero) {
        // A '0' may be the whole length of an empty datum; only a digit
        // after it shows that it was a prefix.
        s.length = 0;
        s.zero_lead = true;
        s.st = state_length;
    } else if (k == brace) {
        report(s, rescanning);
    } else if (k == reserved) {
        report(s, reserved_punctuation);
    } else {
        report(s, bad_character);
    }
}

SCANNER_INLINE void do_length(scan &s, int c) {
    bool after_zero = s.zero_lead;
    s.zero_lead = false;
    if (c >= '0' && c <= '9') {
        if (after_zero) report(s, zero_prefixed);
        uint64_t next = uint64_t{s.length} * 10 + static_cast<uint64_t>(c - '0');
        if (next > UINT32_MAX) {
            report(s, length_overflow);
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
        report(s, invalid_length);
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
// and nothing is reported, so those of them already read are taken at once:
// the display gets them with the next span. Where events are shown, the last
// byte goes through the byte loop for its event.
SCANNER_INLINE void take_data_block(scan &s, const unsigned char *&next, const unsigned char *end) {
    uint32_t keep = s.events ? 1 : 0;
    if (s.length <= keep) return;
    size_t held = static_cast<size_t>(end - next);
    size_t k = s.length - keep < held ? s.length - keep : held;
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
    if (c >= '0' && c <= '7') {
        s.escape_value = c - '0';
        s.escape_count = 1;
        s.st = state_escape_octal;
        return;
    }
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
    case 'x':
        s.escape_value = 0;
        s.escape_count = 0;
        s.st = state_escape_hex;
        return;
    case '\r': s.st = state_escape_cr; return;
    case '\n': s.st = state_escape_lf; return;
    default:
        report(s, invalid_escape);
        s.st = state_string;
        return;
    }
    push_datum(s, value);
    s.st = state_string;
}

// Exactly three digits make an octal escape, two hex digits a hex escape
// (after "\x"); octal values up to 511 pass unchecked. A byte that cuts
// either short is swallowed with the digits, quote or not, which is worth a
// report where the structure is checked: a swallowed quote leaves the string
// open.
SCANNER_INLINE void escape_digit(scan &s, int digit, int base, int digits, state more) {
    s.st = state_string;
    if (digit < 0 || digit >= base) {
        if (settings.strict) report(s, invalid_escape);
        return;
    }
    s.escape_value = s.escape_value * base + digit;
    if (++s.escape_count < digits) {
        s.st = more;
        return;
    }
    push_datum(s, s.escape_value);
}

SCANNER_INLINE void do_hex(scan &s, int c) {
    if (hex_value(c) >= 0) {
        push_datum(s, c);
        ++s.hex_count;
    } else if (c == '#') {
        if (s.hex_count & 1) report(s, odd_hex_digits);
        event(s, endhex_event);
        flush_datum(s);
        s.st = state_initial;
    } else if (!whitespace_p(c)) {
        report(s, bad_hex);
    }
}

// Base64 content is passed on as it is; only --strict looks at it.
SCANNER_INLINE void do_base64(scan &s, int c) {
    if (c == '|') {
        event(s, endbase64_event);
        flush_datum(s);
        s.st = state_initial;
    } else {
        if (settings.strict && !base64_chars[c] && !whitespace_p(c)) report(s, bad_base64);
        push_datum(s, c);
    }
}

// What is still open when the input ends, reported at its last byte: the
// construct the state is in, then the lists around it. A token needs no
// end, and a display hint counts only between items: inside it, the datum
// is the innermost thing left open.
SCANNER_INLINE void report_open_at_end(scan &s) {
    const error_message *inner = nullptr;
    switch (s.st) {
    case state_initial:
        if (s.in_hint) inner = &ends_in_hint;
        break;
    case state_length: inner = &ends_in_length; break;
    case state_data_first:
    case state_data: inner = &ends_in_data; break;
    case state_string:
    case state_escape:
    case state_escape_octal:
    case state_escape_hex:
    case state_escape_cr:
    case state_escape_lf: inner = &ends_in_string; break;
    case state_hex: inner = &ends_in_hex; break;
    case state_base64: inner = &ends_in_base64; break;
    }
    if (inner) report(s, *inner);
    if (s.depth > 0) report(s, ends_in_list);
}

} // namespace

const datum_hooks no_datum_hooks = {init_data, push_data, flush_data, false};
unsigned long syntax_errors;

namespace {

// The first byte of verbatim data, and the rest of the datum as far as the
// block holds it.
SCANNER_INLINE void take_data_first(scan &s, int c, const unsigned char *&next,
                                    const unsigned char *end) {
    event(s, begindata_event);
    init_datum(s);
    do_data(s, c);
    take_data_block(s, next, end);
}

// Where nothing is shown, the rest of a length prefix and its colon, as far
// as the block holds them, go through the length state at once, and the data
// after them from its first byte on: none of them costs a trip through the
// switch. (The first data byte always goes through its own state, even where
// a window begins at it.)
SCANNER_INLINE void take_length_run(scan &s, const unsigned char *&next, const unsigned char *end) {
    // The digits and the colon after them; the colon ends the length state.
    while (s.st == state_length && next != end &&
           (static_cast<unsigned>(*next - '0') <= 9 || *next == ':')) {
        s.at = next;
        do_length(s, *next++);
    }
    if (s.st == state_data_first && next != end) {
        s.at = next;
        int c = *next++;
        take_data_first(s, c, next, end);
    }
}

// The rest of a token, from the byte at on, as far as the block holds it:
// where shown, each of its characters is echoed as its byte is added.
template <bool shown>
SCANNER_INLINE void take_token(scan &s, const unsigned char *&next, const unsigned char *end) {
    while (next != end && token_chars[*next])
        ++next;
    if (shown) {
        show_to(s, s.at);
        printtoken(s.at, static_cast<size_t>(next - s.at));
        s.pending = next;
    }
}

// One byte through the state machine; shown is s.shown, known where the
// byte loop is compiled. The verbatim-data states, and tokens, may take the
// bytes after it, up to end, as a block.
template <bool shown>
SCANNER_INLINE void step(scan &s, int c, const unsigned char *&next, const unsigned char *end) {
    switch (s.st) {
    case state_initial:
        do_initial(s, c);
        if (s.in_token)
            take_token<shown>(s, next, end);
        else if (!shown && s.st == state_length)
            take_length_run(s, next, end);
        break;
    case state_length:
        do_length(s, c);
        if (!shown) take_length_run(s, next, end);
        break;
    case state_data_first: take_data_first(s, c, next, end); break;
    case state_data:
        do_data(s, c);
        take_data_block(s, next, end);
        break;
    case state_string: do_string(s, c); break;
    case state_escape: do_escape(s, c); break;
    case state_escape_octal:
        escape_digit(s, c >= '0' && c <= '7' ? c - '0' : -1, 8, 3, state_escape_octal);
        break;
    case state_escape_hex: escape_digit(s, hex_value(c), 16, 2, state_escape_hex); break;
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
    int blockwise = input_begin(in);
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

// A whole datum of length bytes at data, taken at once: its hooks.
SCANNER_INLINE void record_datum(const scan &s, const unsigned char *data, uint32_t length) {
    if (!s.recording) return;
    s.hooks->init_data();
    for (uint32_t i = 0; i < length; ++i)
        s.hooks->push_data(data[i]);
    s.hooks->flush_data();
}

// A length of one to three digits at p and the colon after it, with four
// bytes readable from p: the length, and in prefix the number of digits; 0
// for anything else.
SCANNER_INLINE uint32_t short_length(const unsigned char *p, size_t &prefix) {
    const unsigned d0 = static_cast<unsigned>(p[0] - '1');
    const unsigned d1 = static_cast<unsigned>(p[1] - '0');
    const unsigned d2 = static_cast<unsigned>(p[2] - '0');
    if (d0 > 8u) return 0;
    const bool two = d1 <= 9, three = two && d2 <= 9;
    prefix = 1 + two + three;
    if (p[prefix] != ':') return 0;
    const uint32_t ones = d0 + 1, tens = ones * 10 + d1;
    return three ? tens * 10 + d2 : two ? tens : ones;
}

// Between items in the dump, the items that report nothing but events
// (parentheses, white space, tokens, short verbatim data whose bytes the
// block holds) are taken here in a loop of their own, without the switch; the
// first byte that needs more is left to it, with nothing of it taken. The
// display gets the bytes with the events, or later.
template <bool events>
SCANNER_INLINE void take_shown_items(scan &s, const unsigned char *&next,
                                     const unsigned char *stop) {
    const unsigned char *p = next;
    while (stop - p >= 4) {
        const unsigned c = *p;
        if (c == '(') {
            if (events) {
                s.at = p;
                event(s, open_event);
            }
            ++s.depth;
            ++p;
            continue;
        }
        if (c == ')' && s.depth > 0) {
            --s.depth;
            if (events) {
                s.at = p;
                event(s, close_event);
            }
            ++p;
            continue;
        }
        if (whitespace_p(static_cast<int>(c))) {
            ++p;
            continue;
        }
        if (initial_classes[c] == token) {
            // A token that ends in the block, echoed as its bytes are added.
            const unsigned char *end = p + 1;
            while (end != stop && token_chars[*end])
                ++end;
            if (end == stop) break;
            show_to(s, p);
            printtoken(p, static_cast<size_t>(end - p));
            s.pending = p = end;
            continue;
        }
        size_t prefix = 0;
        const uint32_t length = short_length(p, prefix);
        if (length == 0 || static_cast<size_t>(stop - p) - prefix - 1 < length) break;
        const unsigned char *data = p + prefix + 1;
        if (events) {
            // Both events at once: the first byte's, then the last one's.
            const unsigned char *bytes = s.pending;
            s.pending = data + length;
            printctl_pair(begindata_event, bytes, static_cast<size_t>(data + 1 - bytes),
                          enddata_event, length - 1);
        }
        record_datum(s, data, length);
        p = data + length;
    }
    next = p;
}

// The two byte loops work on copies of the scan state and of the block
// pointers, which nothing else can reach, so that they stay in registers.

// The bytes shown in the dump, to the end of the input. Each block is handed
// to the display in full before the next is read. Compiled once with events
// and once without, so that neither loop tests for them.
template <bool events>
void scan_shown_loop(scan &state, cursor &cur) {
    scan s = state;
    s.shown = true;
    s.events = events;
    const unsigned char *next = cur.next, *end = cur.end;
    s.pending = next;
    for (;;) {
        if (next == end) {
            show_to(s, end);
            cur.next = next;
            if (!next_block(cur)) break;
            next = s.pending = cur.next;
            end = cur.end;
        }
        if (s.st == state_initial && !s.in_token && !s.in_hint) {
            take_shown_items<events>(s, next, end);
            if (next == end) continue;
        }
        s.at = next;
        int c = *next++;
        step<true>(s, c, next, end);
    }
    state = s;
}

void scan_shown(scan &state, cursor &cur) {
    if (settings.verbose && !settings.advanced)
        scan_shown_loop<true>(state, cur);
    else
        scan_shown_loop<false>(state, cur);
}

// Sixteen bytes classified at once, as a bit mask (bit i for the byte at
// p + i), so that where a token ends costs no branch for each of its bytes.
SCANNER_INLINE unsigned lane_mask(bytes16 lanes) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
    unsigned m = 0;
    for (int i = 0; i < 16; ++i)
        m |= (lanes[i] & 1u) << i;
    return m;
#endif
}

// Unsigned lanes: v - lo < n holds for lo to lo + n - 1 alone.
SCANNER_INLINE unsigned token_mask(bytes16 v) {
    const bytes16 letter = ((v | splat(0x20)) - splat('a')) < splat(26);
    const bytes16 run = (v - splat('-')) < splat(':' - '-' + 1); // "-./0123456789:"
    const bytes16 star_plus = (v - splat('*')) < splat(2);
    const bytes16 other = (v == splat('_')) | (v == splat('='));
    return lane_mask(letter | run | star_plus | other);
}

// The bytes of a mask from its lowest on, up to the first clear bit; the
// mask has bits 16 and up clear, so that there is one.
SCANNER_INLINE unsigned run_of(unsigned mask) {
    return static_cast<unsigned>(__builtin_ctz(~mask));
}

// Between items, what a parenthesis or white space does to the count of
// lists; anything else is no item of take_items.
constexpr int no_item = 2;
constexpr auto item_depth = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = whitespace_p(c) ? 0 : no_item;
    t['('] = 1;
    t[')'] = -1;
    return t;
}();

// Where take_items stops, and the count of lists and the hint there.
struct items_taken {
    const unsigned char *next;
    uint64_t depth;
    bool in_hint;
};

// Between items, where nothing is shown: parentheses, white space, tokens,
// display hints and whole verbatim data ("12:" and its twelve bytes) report
// nothing, and are taken here in a loop of their own, from p on; with record,
// the data go to its hooks. The first byte that needs more (a literal, a
// length that could overflow or whose data the block does not hold, a token
// that may go on past sixteen bytes, or anything that is reported) is left
// for the switch, with nothing of it taken. A function of its own, called
// once for many items, so that all it works on stays in registers.
[[gnu::noinline]] items_taken take_items_from(const unsigned char *p, const unsigned char *stop,
                                              uint64_t depth, bool hint,
                                              const datum_hooks *record) {
    // Sixteen bytes ahead, so that a length of up to three digits and the
    // byte after it, or a token, are read without a test of where they end.
    // Plain branches on the kind of item: a step chosen by masks instead
    // waits for the whole length every time, which costs more than the
    // wrong guesses save, and much more where the items come in a regular
    // order that the branches guess right.
    while (stop - p >= 16) {
        const unsigned c = p[0];
        const unsigned d0 = c - '1';
        const unsigned d1 = static_cast<unsigned>(p[1] - '0');
        const unsigned d2 = static_cast<unsigned>(p[2] - '0');
        const bool digit = d0 <= 8u;
        const bool two = d1 <= 9, three = two && d2 <= 9;
        const uint32_t ones = d0 + 1, tens = ones * 10 + d1, hundreds = tens * 10 + d2;
        const uint32_t length = three ? hundreds : two ? tens : ones;
        const size_t prefix = 1 + two + three; // digits
        const int delta = item_depth[c];
        // A datum whose colon follows and which the block holds, or a
        // parenthesis or white space that needs no report: in a hint, a
        // parenthesis is reported.
        const bool datum =
            digit && p[prefix] == ':' && static_cast<size_t>(stop - p) - prefix - 1 >= length;
        const bool simple = delta != no_item && !(delta < 0 && depth == 0) && !(hint && delta != 0);
        if (!datum && !simple) {
            // Tokens and hints: a branch of their own. A token (which a
            // digit cannot begin) ends at its first byte that is no token
            // character, whatever that is.
            if (initial_classes[c] == token) {
                const unsigned n = run_of(token_mask(load16(p)));
                if (n == 16) break;
                p += n;
            } else if (c == (hint ? ']' : '[')) {
                hint = !hint;
                ++p;
            } else {
                break;
            }
            continue;
        }
        if (datum) {
            if (record) {
                record->init_data();
                for (uint32_t i = 0; i < length; ++i)
                    record->push_data(p[prefix + 1 + i]);
                record->flush_data();
            }
            p += prefix + 1 + length;
        } else {
            ++p;
            depth += static_cast<uint64_t>(static_cast<int64_t>(delta));
        }
    }
    return {p, depth, hint};
}

SCANNER_INLINE void take_items(scan &s, const unsigned char *&next, const unsigned char *stop) {
    if (stop - next < 16) return;
    const items_taken t =
        take_items_from(next, stop, s.depth, s.in_hint, s.recording ? s.hooks : nullptr);
    next = t.next;
    s.depth = t.depth;
    s.in_hint = t.in_hint;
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
            if (settings.check && cur.end) check_block_end(cur.end);
            if (!next_block(cur)) break;
            if (settings.check) check_block(cur.next);
            continue;
        }
        const unsigned char *next = cur.next, *stop = cur.end;
        if (until - at < static_cast<unsigned long>(stop - next)) stop = next + (until - at);
        while (next != stop) {
            if (s.st == state_initial && !s.in_token) {
                take_items(s, next, stop);
                if (next == stop) break;
            }
            s.at = next;
            int c = *next++;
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
    cursor cur{in};
    // A window shows nothing before its start or after its end, and --check
    // no dump at all: those bytes are scanned without the display.
    unsigned long start = display_next_offset();
    unsigned long until = settings.check ? ~0UL : window_hidden_lead(start);
    if (until != 0) {
        s.shown = s.events = false;
        bool reached = scan_hidden(s, cur, until);
        if (!settings.check)
            display_skipped(start, cur.read - static_cast<unsigned long>(cur.end - cur.next));
        if (reached) scan_shown(s, cur);
    } else {
        scan_shown(s, cur);
    }
    // The error number of a failed read, before anything else is printed.
    int read_errno = errno;
    // The display, or --check, still holds the last byte: the reports point
    // at it.
    s.at = nullptr;
    if (settings.strict) report_open_at_end(s);
    flushdatabuffer();
    if (ferror(in)) {
        if (settings.check)
            check_read_error(strerror(read_errno));
        else
            logit("error reading input: %s\n", strerror(read_errno));
        return -1;
    }
    return 0;
}
