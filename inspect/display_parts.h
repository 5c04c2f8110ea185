// What the display's two renderers share: the row held between calls, the
// tables that row and caret lines are built from, and the plain row line.
// display.cpp renders the plain dump, the common case; display_filtered.cpp
// takes over while colour or a window stands in between. Both build their
// lines from these parts, so that a row or a caret line is the same either
// way.
#ifndef PARENSCAN_DISPLAY_PARTS_H
#define PARENSCAN_DISPLAY_PARTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display.h"
#include "layout.h"
#include "settings.h"

namespace display_parts {

using layout::row_bytes;

// Everything the display keeps between two calls. It lives for the whole
// run: offsets run on from one input into the next, while each input starts
// on a fresh row.
//
// The functions below copy what they need into locals first and store it
// back at the end: every store into the output buffer is a store through a
// char pointer, after which the compiler would have to reload the fields.
struct row_state {
    std::array<unsigned char, row_bytes> bytes; // the positions of the current row
    int len;                                    // positions held, 0 to 16
    int skip;             // leading positions already shown on a caret's row line, as blanks
    unsigned long offset; // bytes shown so far over the run: the next row's offset
    bool filtered;        // colour or a window stands between the scanner and the plain dump
    // An offset of eight hex digits changes in its upper six only every 256
    // bytes, so those are kept as text from one row to the next.
    unsigned long offset_high; // offset >> 8 that offset_text shows
    std::array<char, 8> offset_text;
};

inline constexpr unsigned long no_offset_high = ~0UL;

extern row_state row;

// A blank, two hex digits and one spare byte for each byte value, so that a
// hex cell is one 4-byte store; the spare byte is overwritten by whatever
// follows.
inline constexpr auto hex_cells = [] {
    std::array<std::array<char, 4>, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = {' ', layout::hex_digit[i >> 4], layout::hex_digit[i & 15], ' '};
    return t;
}();

// The two digits of a byte, without the blank in front.
inline const char *hex_pair(unsigned value) {
    return hex_cells[value].data() + 1;
}

inline constexpr auto ascii_chars = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = layout::ascii_of(i);
    return t;
}();

// Where the two digits of each position go: a table, as rows cut by a caret
// look them up for every byte.
inline constexpr auto digit_columns = [] {
    std::array<unsigned char, row_bytes> t{};
    for (int i = 0; i < row_bytes; ++i)
        t[i] = static_cast<unsigned char>(layout::digits(i));
    return t;
}();

// Lines are built from templates copied in whole 16-byte pieces.
inline constexpr size_t template_size = 80;
static_assert(template_size >= layout::row_tail && template_size >= layout::caret_width);

// A row line after its offset with every position blank: the blanks and the
// opening bar of the ASCII column.
inline constexpr auto blank_row = [] {
    std::array<char, template_size> t{};
    for (char &ch : t)
        ch = ' ';
    t[layout::ascii_bar] = '|';
    return t;
}();

struct caret_template {
    std::array<char, template_size> text;
    int len;
};

// The caret lines under position n - 1 of a row of n, without the newline:
// the caret under the first hex digit, and for an error the second one under
// the ASCII character.
constexpr std::array<caret_template, row_bytes> make_carets(bool second) {
    std::array<caret_template, row_bytes> t{};
    for (int i = 0; i < row_bytes; ++i) {
        caret_template &c = t[i];
        for (char &ch : c.text)
            ch = ' ';
        c.text[layout::offset_digits + layout::digits(i)] = '^';
        c.len = layout::offset_digits + layout::cell(i) + layout::cell_width;
        if (second) {
            c.len = layout::offset_digits + layout::ascii(i);
            c.text[c.len++] = '^';
        }
    }
    return t;
}

inline constexpr auto event_carets = make_carets(false);
inline constexpr auto error_carets = make_carets(true);

inline constexpr char error_lead[] = "\n          Error: ";
inline constexpr size_t error_lead_len = sizeof error_lead - 1;

// The end of an error's caret line and its error line: the lead, then the
// message and its newline.
inline char *put_error_line(char *p, const error_message &message) {
    memcpy(p, error_lead, error_lead_len);
    memcpy(p + error_lead_len, message.text, sizeof message.text);
    return p + error_lead_len + message.len;
}

// The longest line the display builds in one piece: an offset of up to 20
// digits and a row; a caret line; a report after it.
inline constexpr size_t max_row = 20 + template_size;
inline constexpr size_t max_caret = template_size;
inline constexpr size_t max_report = error_lead_len + sizeof error_message::text;

// An offset of more than eight hex digits, or a decimal one, as
// put_offset writes it.
inline char *put_long_offset(char *p, unsigned long value) {
    char digits[24];
    int n = 0;
    if (settings.decimal) {
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
    } else {
        do {
            digits[n++] = layout::hex_digit[value & 15];
            value >>= 4;
        } while (value != 0);
    }
    for (int i = n; i < layout::offset_digits; ++i)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// The offset of an eight-digit hex row, whose upper six digits are kept.
inline char *put_short_offset(char *p, unsigned long value) {
    if (value >> 8 != row.offset_high) {
        row.offset_high = value >> 8;
        memcpy(row.offset_text.data(), hex_pair((value >> 24) & 0xff), 2);
        memcpy(row.offset_text.data() + 2, hex_pair((value >> 16) & 0xff), 2);
        memcpy(row.offset_text.data() + 4, hex_pair((value >> 8) & 0xff), 2);
    }
    memcpy(p, row.offset_text.data(), 8); // its last two digits are replaced
    memcpy(p + 6, hex_pair(value & 0xff), 2);
    return p + 8;
}

inline bool short_offset(unsigned long value) {
    return !settings.decimal && value <= 0xffffffffUL;
}

// Writes the offset as "%08lx" or "%08lu" would: at least eight digits.
inline char *put_offset(char *p, unsigned long value) {
    return short_offset(value) ? put_short_offset(p, value) : put_long_offset(p, value);
}

// The ASCII column of eight bytes in one 64-bit word, for whole rows: two
// stores instead of sixteen, which is what limits a row. Each byte is tested
// in its own lane: no sum below carries out of its lane, so the result is
// the same on either byte order. A byte shows as itself if it is below 128
// (high bit clear), at least 32, not 127 and not the bar, else as a dot.
inline void put_ascii8(char *a, const unsigned char *b) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t high = 0x8080808080808080;
    uint64_t x;
    memcpy(&x, b, 8);
    uint64_t low7 = x & ~high;
    uint64_t from_blank = low7 + (0x80 - 32) * ones;        // high bit: 32 or more
    uint64_t below_del = ~(low7 + ones);                    // high bit: not 127
    uint64_t not_bar = (low7 ^ ('|' * ones)) + 0x7f * ones; // high bit: not 124
    uint64_t shown = from_blank & below_del & not_bar & ~x & high;
    uint64_t keep = (shown >> 7) * 0xff;
    uint64_t text = (x & keep) | ('.' * ones & ~keep);
    memcpy(a, &text, 8);
}

// The row of 16 fresh bytes, the common case, after its offset.
inline char *put_full_row(char *p, const unsigned char *b) {
    // The bytes are loaded one by one: a row buffer just filled by narrower
    // stores would make a wider load wait until they reach the cache.
    *p = ' ';
    char *h = p + layout::cell(0);
    for (int i = 0; i < layout::half_row; ++i)
        memcpy(h + layout::cell_width * i, hex_cells[b[i]].data(), 4);
    // The spare byte of the eighth cell is the extra blank.
    h = p + layout::cell(layout::half_row);
    for (int i = 0; i < layout::half_row; ++i)
        memcpy(h + layout::cell_width * i, hex_cells[b[layout::half_row + i]].data(), 4);
    memcpy(p + layout::ascii_bar - 2, "  |", 3);
    char *a = p + layout::ascii(0);
    put_ascii8(a, b);
    put_ascii8(a + 8, b + 8);
    memcpy(a + row_bytes, "|\n", 2);
    return a + row_bytes + 2;
}

// Position i of a row line at p (after its offset) shows c.
inline void put_position(char *p, int i, unsigned char c) {
    memcpy(p + digit_columns[i], hex_pair(c), 2);
    p[layout::ascii(i)] = ascii_chars[c];
}

// Any other row: positions already shown are blanks, the rest is padding. A
// row cut by a caret holds few new bytes, so it is the blank row with those
// bytes and the closing bar patched in.
inline char *put_partial_row(char *p, const unsigned char *bytes, int skip, int len) {
    memcpy(p, blank_row.data(), template_size);
    for (int i = skip; i < len; ++i)
        put_position(p, i, bytes[i]);
    memcpy(p + layout::ascii(len), "|\n", 2);
    return p + layout::ascii(len) + 2;
}

// The renderer with a filter set (display_filtered.cpp): the entries of
// display.h take these ways while the filter stands. A window shows only
// what belongs to its bytes; colour changes how rows and carets look, not
// where anything stands. (--check does not use the display at all.)
void filtered_add(const unsigned char *bytes, size_t n);
void filtered_token(const unsigned char *bytes, size_t n);
void filtered_flush();
void filtered_error(const error_message &message, const unsigned char *bytes, size_t n);
// An error with no byte to point at (a transport block's fault where the
// input has none): its line alone.
void put_error_alone(const error_message &message);
void filtered_event(const event_name &name, const unsigned char *bytes, size_t n);

} // namespace display_parts

#endif
