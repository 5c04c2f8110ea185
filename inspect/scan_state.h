// The scanner's own: the states, the sets of bytes each rule looks at, the
// scan state between two bytes, and the handler of each state. Included by
// the driver (scanner.cpp) and its item loops (scan_items.h) alone; the
// tests include it to hold the fast paths to the tables they derive from.
#ifndef PARENSCAN_SCAN_STATE_H
#define PARENSCAN_SCAN_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes16.h"
#include "check.h"
#include "display.h"
#include "scanner.h"
#include "settings.h"
#include "source.h"
#include "transport.h"

namespace {

// Where the scan stands between two bytes.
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

// The handlers below are inlined into the byte loops, and no call takes
// the scan state by address, so that the compiler can keep it in registers:
// a state stored to memory and loaded back for every byte costs more than
// the handling of most bytes.
#define SCANNER_INLINE [[gnu::always_inline]] inline

// A run of byte values: those whose value, with the bits of fold set, is one
// of first to first + count - 1. A fold of 0x20 takes each capital letter
// along with its small one.
struct byte_run {
    unsigned char fold, first, count;
};

constexpr bool in_run(const byte_run &r, int c) {
    return static_cast<unsigned char>((c | r.fold) - r.first) < r.count;
}

// The token characters: the letters, the digits and "-./_:*+=". The table
// and the sixteen-byte test (token_mask) are both made from these runs.
constexpr byte_run token_runs[] = {
    {0x20, 'a', 26},         // the letters, both cases
    {0, '-', ':' - '-' + 1}, // "-./0123456789:"
    {0, '*', 2},             // "*+"
    {0, '_', 1},
    {0, '=', 1},
};

constexpr auto token_chars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        for (const byte_run &r : token_runs)
            t[c] = t[c] || in_run(r, c);
    return t;
}();

// The base64 digits, six bits each; with '=', the padding, the alphabet of a
// base64 literal.
constexpr auto base64_digits = [] {
    std::array<bool, 256> t{};
    for (const char *p = base64_alphabet; *p; ++p)
        t[static_cast<unsigned char>(*p)] = true;
    return t;
}();

constexpr auto base64_chars = [] {
    std::array<bool, 256> t = base64_digits;
    t['='] = true;
    return t;
}();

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
    blank, // white space, as whitespace_p has it
    brace,
    reserved, // '&' and the backslash
};

constexpr auto initial_classes = [] {
    std::array<initial_class, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (token_chars[c]) t[c] = token;
        if (whitespace_p(c)) t[c] = blank;
    }
    for (int c = '1'; c <= '9'; ++c)
        t[c] = digit;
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

// Sixteen bytes classified at once, as a bit mask (bit i for the byte at
// i), so that where a token ends costs no branch for each of its bytes.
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

// The lanes of v that hold a byte of the i-th token run (unsigned lanes: x - lo < n
// holds for lo to lo + n - 1 alone).
template <size_t i>
SCANNER_INLINE bytes16 run_lanes(bytes16 v) {
    constexpr byte_run r = token_runs[i];
    if constexpr (r.count == 1) {
        const bytes16 lanes = v == splat(r.first);
        return lanes;
    } else {
        const bytes16 lanes = ((v | splat(r.fold)) - splat(r.first)) < splat(r.count);
        return lanes;
    }
}

template <size_t... i>
SCANNER_INLINE unsigned token_mask_of(bytes16 v, std::index_sequence<i...>) {
    return lane_mask((run_lanes<i>(v) | ...));
}

// Which of sixteen bytes are token characters, as a mask.
SCANNER_INLINE unsigned token_mask(bytes16 v) {
    return token_mask_of(v, std::make_index_sequence<std::size(token_runs)>{});
}

// The bytes of a mask from its lowest on, up to the first clear bit; the
// mask has bits 16 and up clear, so that there is one.
SCANNER_INLINE unsigned run_of(unsigned mask) {
    return static_cast<unsigned>(__builtin_ctz(~mask));
}

// The value of a decimal digit; above 9 for any other byte.
constexpr unsigned digit_value(int c) {
    return static_cast<unsigned>(c - '0');
}

// The value of an octal digit; -1 for any other byte.
constexpr int octal_value(int c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// A length prefix that the item loops take whole: one to three digits, the
// first not '0', and the colon after them; four bytes are readable from p.
// Whether p holds one, its value and how many digits it has. Any other
// prefix the state machine reads a digit at a time (do_length); both go by
// digit_value. Whole is known before the value: a branch on it need not wait
// for the sum.
struct short_length {
    bool whole;
    uint32_t value;
    size_t digits;
};

SCANNER_INLINE short_length short_length_at(const unsigned char *p) {
    // The first digit less one, so that one test finds '1' to '9'.
    const unsigned d0 = p[0] - '1';
    const unsigned d1 = digit_value(p[1]);
    const unsigned d2 = digit_value(p[2]);
    const bool first = d0 <= 8u;
    const bool two = d1 <= 9, three = two && d2 <= 9;
    const uint32_t ones = d0 + 1, tens = ones * 10 + d1, hundreds = tens * 10 + d2;
    const uint32_t value = three ? hundreds : two ? tens : ones;
    const size_t digits = 1 + two + three;
    return {first && p[digits] == ':', value, digits};
}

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
// With --transport: what is wrong with a transport block's text, by fault.
constexpr error_message transport_messages[] = {
    error_message_of(""),
    error_message_of("bad character in a transport block"),
    error_message_of("misplaced padding in a transport block"),
    error_message_of("nonzero padding bits in a transport block"),
    error_message_of("missing padding in a transport block"),
    error_message_of("incomplete group in a transport block"),
    error_message_of("input ends inside a transport block"),
};
constexpr error_message hint_without_string = error_message_of("display hint without a string");
constexpr error_message empty_hint = error_message_of("empty display hint");
constexpr error_message length_mismatch =
    error_message_of("length prefix does not match the literal");
constexpr error_message byte_order_mark =
    error_message_of("byte order mark at the start of the input");

// What --strict still has to check of a display hint. Items (a token, a
// length, a literal) clear it.
enum hint_check : unsigned char {
    hint_plain,  // nothing
    hint_blank,  // the open hint holds nothing but white space so far
    hint_closed, // a hint was closed: the next item must be a string
};

// Everything the scanner knows between two bytes; fresh for every stream.
struct scan_state {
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
    // Of the literal being read: the digits of a hex literal, the bytes of a
    // quoted string, the digits of a base64 literal; and whether a length
    // prefix came before it (its value is then in length).
    uint64_t literal_count = 0;
    bool prefixed = false;
    hint_check hint = hint_plain;
    // The byte order mark's bytes still to come, at the start of the input
    // under --strict; the first of them is reported, none as a bad character.
    unsigned char bom_left = 0;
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

// Hands the bytes read up to end to the display.
SCANNER_INLINE void show_to(scan_state &s, const unsigned char *end) {
    if (end == s.pending) return;
    addrawdata(s.pending, static_cast<size_t>(end - s.pending));
    s.pending = end;
}

// The bytes read up to and with the one being scanned, which a report at it
// hands to the display: none if they are there already.
SCANNER_INLINE size_t take_pending(scan_state &s) {
    size_t n = static_cast<size_t>(s.at + 1 - s.pending);
    s.pending = s.at + 1;
    return n;
}

// Every syntax error goes through here, so that the run can count them.
// Written, if given, is the place as written that --check names instead of
// the byte's own (a fault in a transport block's text).
[[gnu::noinline]] inline void report_error(bool shown, const unsigned char *at,
                                           const error_message &message, const unsigned char *bytes,
                                           size_t n, const written_place *written = nullptr) {
    ++syntax_errors;
    if (shown)
        printerr(message, bytes, n);
    else if (settings.check)
        check_error_at(at, message.text, static_cast<size_t>(message.len - 1), written);
}

// At the byte being scanned; with none (the end of the input), at the latest
// one.
SCANNER_INLINE void report(scan_state &s, const error_message &message,
                           const written_place *written = nullptr) {
    const unsigned char *bytes = s.pending;
    size_t n = s.shown && s.at ? take_pending(s) : 0;
    report_error(s.shown, s.at, message, bytes, n, written);
}

SCANNER_INLINE void event(scan_state &s, const event_name &name) {
    if (!s.events) return;
    const unsigned char *bytes = s.pending;
    printctl(name, bytes, take_pending(s));
}

SCANNER_INLINE void init_datum(const scan_state &s) {
    if (s.recording) s.hooks->init_data();
}

SCANNER_INLINE void push_datum(const scan_state &s, int c) {
    if (s.recording) s.hooks->push_data(c);
}

SCANNER_INLINE void flush_datum(const scan_state &s) {
    if (s.recording) s.hooks->flush_data();
}

// A double quote, '#' or '|' opens a literal, both between items and right
// after a length prefix, whose value only --strict holds the literal to.
SCANNER_INLINE void begin_literal(scan_state &s, int c, bool prefixed) {
    s.literal_count = 0;
    s.prefixed = prefixed;
    if (c == '"') {
        event(s, beginstring_event);
        s.st = state_string;
    } else if (c == '#') {
        event(s, beginhex_event);
        s.st = state_hex;
    } else {
        event(s, beginbase64_event);
        s.st = state_base64;
    }
    init_datum(s);
}

// At the end of a literal, under --strict: the bytes it decodes to against
// its length prefix, if it had one.
SCANNER_INLINE void check_prefix(scan_state &s, uint64_t decoded) {
    if (settings.strict && s.prefixed && decoded != s.length) report(s, length_mismatch);
}

// Under --strict, a hint closed before is reported where the next item
// turns out to be no string; once.
SCANNER_INLINE void check_hint_closed(scan_state &s) {
    if (s.hint == hint_closed) report(s, hint_without_string);
    s.hint = hint_plain;
}

// A byte that is no item here: the first of a byte order mark where it
// starts the input under --strict, or just bad.
SCANNER_INLINE void bad_byte_at(scan_state &s) {
    if (s.bom_left == 0)
        report(s, bad_character);
    else if (s.bom_left-- == 3)
        report(s, byte_order_mark);
}

// A token character continues a token; its echo is the byte loop's (see
// take_token).
SCANNER_INLINE void do_initial(scan_state &s, int c) {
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
        s.hint = hint_plain;
    } else if (k == open_list) {
        if (s.in_hint) report(s, unmatched_hint);
        check_hint_closed(s);
        event(s, open_event);
        s.in_hint = false;
        ++s.depth;
    } else if (k == close_list) {
        if (s.in_hint) report(s, unmatched_hint);
        if (s.depth > 0)
            --s.depth;
        else if (settings.strict)
            report(s, unbalanced_close);
        check_hint_closed(s);
        event(s, close_event);
        s.in_hint = false;
    } else if (k == token) {
        s.in_token = true;
        s.hint = hint_plain;
    } else if (k == blank) {
    } else if (k == literal) {
        begin_literal(s, c, false);
        s.hint = hint_plain;
    } else if (k == hint_open) {
        if (s.in_hint) {
            report(s, nested_hint);
            s.hint = hint_plain; // the '[' is what the hint holds
        } else {
            check_hint_closed(s);
            s.hint = hint_blank;
        }
        s.in_hint = true;
    } else if (k == hint_close) {
        if (!s.in_hint) {
            report(s, no_open_hint);
        } else if (settings.strict) {
            if (s.hint == hint_blank) report(s, empty_hint);
            s.hint = hint_closed;
        }
        s.in_hint = false;
    } else if (k == zero) {
        // A '0' may be the whole length of an empty datum; only a digit
        // after it shows that it was a prefix.
        s.length = 0;
        s.zero_lead = true;
        s.st = state_length;
        s.hint = hint_plain;
    } else {
        // Bytes that are reported, and are no item: they leave a closed
        // hint waiting, but fill an open one.
        if (k == brace) {
            report(s, rescanning);
            check_hint_closed(s);
        } else if (k == reserved) {
            report(s, reserved_punctuation);
        } else {
            bad_byte_at(s);
        }
        if (s.in_hint) s.hint = hint_plain;
    }
}

SCANNER_INLINE void do_length(scan_state &s, int c) {
    bool after_zero = s.zero_lead;
    s.zero_lead = false;
    if (const unsigned d = digit_value(c); d <= 9) {
        if (after_zero) report(s, zero_prefixed);
        uint64_t next = uint64_t{s.length} * 10 + d;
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
    } else if (initial_classes[c] == literal) {
        begin_literal(s, c, true);
    } else {
        report(s, invalid_length);
    }
}

SCANNER_INLINE void do_data(scan_state &s, int c) {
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
SCANNER_INLINE void take_data_block(scan_state &s, const unsigned char *&next,
                                    const unsigned char *end) {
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

// Each byte pushed to a string's datum is one it decodes to.
SCANNER_INLINE void push_string(scan_state &s, int c) {
    push_datum(s, c);
    ++s.literal_count;
}

SCANNER_INLINE void do_string(scan_state &s, int c) {
    if (c == '"') {
        check_prefix(s, s.literal_count);
        event(s, endstring_event);
        flush_datum(s);
        s.st = state_initial;
    } else if (c == '\\') {
        s.st = state_escape;
    } else {
        push_string(s, c);
    }
}

// The byte after a backslash in a string.
SCANNER_INLINE void do_escape(scan_state &s, int c) {
    if (const int octal = octal_value(c); octal >= 0) {
        s.escape_value = octal;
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
    push_string(s, value);
    s.st = state_string;
}

// Exactly three digits make an octal escape, two hex digits a hex escape
// (after "\x"); octal values up to 511 pass unchecked. A byte that cuts
// either short is swallowed with the digits, quote or not, which is worth a
// report where the structure is checked: a swallowed quote leaves the string
// open.
SCANNER_INLINE void escape_digit(scan_state &s, int digit, int base, int digits, state more) {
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
    push_string(s, s.escape_value);
}

// The byte after a backslash and a line break: the other byte of a CR LF or
// LF CR pair is part of the break, and any other is dropped by the scan
// (as it always was) but is text to the readers a length prefix is written
// for, so that it counts toward the prefix.
SCANNER_INLINE void do_escape_line_break(scan_state &s, int c, int pair) {
    if (c != pair) ++s.literal_count;
    s.st = state_string;
}

SCANNER_INLINE void do_hex(scan_state &s, int c) {
    if (hex_value(c) >= 0) {
        push_datum(s, c);
        ++s.literal_count;
    } else if (c == '#') {
        if (s.literal_count & 1) report(s, odd_hex_digits);
        check_prefix(s, s.literal_count / 2); // the whole pairs
        event(s, endhex_event);
        flush_datum(s);
        s.st = state_initial;
    } else if (!whitespace_p(c)) {
        report(s, bad_hex);
    }
}

// Base64 content is passed on as it is; only --strict looks at it. Its
// digits decode to whole bytes, six bits each; the rest to none.
SCANNER_INLINE void do_base64(scan_state &s, int c) {
    if (c == '|') {
        check_prefix(s, s.literal_count * 6 / 8);
        event(s, endbase64_event);
        flush_datum(s);
        s.st = state_initial;
    } else {
        if (settings.strict && !base64_chars[c] && !whitespace_p(c)) report(s, bad_base64);
        s.literal_count += base64_digits[c];
        push_datum(s, c);
    }
}

// What is still open when the input ends, reported at its last byte: a hint
// that waits for its string, the construct the state is in, then the lists
// around it. A token needs no end, and a display hint counts only between
// items: inside it, the datum is the innermost thing left open.
SCANNER_INLINE void report_open_at_end(scan_state &s) {
    if (s.hint == hint_closed) report(s, hint_without_string);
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

// The first byte of verbatim data, and the rest of the datum as far as the
// block holds it.
SCANNER_INLINE void take_data_first(scan_state &s, int c, const unsigned char *&next,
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
SCANNER_INLINE void take_length_run(scan_state &s, const unsigned char *&next,
                                    const unsigned char *end) {
    // The digits and the colon after them; the colon ends the length state.
    while (s.st == state_length && next != end && (digit_value(*next) <= 9 || *next == ':')) {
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
SCANNER_INLINE void take_token(scan_state &s, const unsigned char *&next,
                               const unsigned char *end) {
    while (next != end && token_chars[*next])
        ++next;
    if (shown) {
        // Its first byte may have been shown already, with the faults of a
        // transport block before it.
        const unsigned char *from = s.at < s.pending ? s.pending : s.at;
        show_to(s, from);
        printtoken(from, static_cast<size_t>(next - from));
        s.pending = next;
    }
}

// A whole datum of length bytes at data, taken at once: its hooks.
SCANNER_INLINE void record_datum(const scan_state &s, const unsigned char *data, uint32_t length) {
    if (!s.recording) return;
    s.hooks->init_data();
    for (uint32_t i = 0; i < length; ++i)
        s.hooks->push_data(data[i]);
    s.hooks->flush_data();
}

} // namespace

#endif
