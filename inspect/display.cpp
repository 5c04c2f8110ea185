#include "display.h"

#include <cstdint>
#include <cstring>

#include "colour.h"
#include "output.h"
#include "source.h"
#include "window.h"

using display_row::databuffer;
using display_row::databufferlen;

namespace {

// Positions below skipdatabufferlen were already shown on a caret's row line
// and print as blanks; they keep later bytes in the columns they would have
// had without the interruption.
int skipdatabufferlen;
unsigned long databufferoffset; // bytes shown so far in the whole run
int nbytesprinted;              // positions of the last printed row

// The functions below copy these into locals first and store them back at
// the end: every store into the output buffer is a store through a char
// pointer, after which the compiler would have to reload them from memory.

struct ascii_column {
    char ch[256];
};

// The bar is shown as a dot so that it cannot be mistaken for the column's end.
constexpr ascii_column make_ascii_column() {
    ascii_column t{};
    for (int i = 0; i < 256; ++i)
        t.ch[i] = (i >= 32 && i <= 126 && i != '|') ? static_cast<char>(i) : '.';
    return t;
}

// " xx" and one spare byte per value, so that a hex column is one 4-byte
// store; the spare byte is overwritten by whatever follows.
struct hex_columns {
    char col[256][4];
};

constexpr hex_columns make_hex_columns() {
    constexpr const char *digits = "0123456789abcdef";
    hex_columns t{};
    for (int i = 0; i < 256; ++i) {
        t.col[i][0] = ' ';
        t.col[i][1] = digits[i >> 4];
        t.col[i][2] = digits[i & 15];
        t.col[i][3] = ' ';
    }
    return t;
}

constexpr hex_columns hexcol = make_hex_columns();

// The two digits of a byte, without the blank in front.
inline const char *hex_pair(unsigned value) {
    return hexcol.col[value] + 1;
}
constexpr ascii_column ascii = make_ascii_column();

// A row line after its offset: the blank, the hex area of 49 columns, two
// blanks and the bar, then the ASCII column.
constexpr int hex_area = 1;
constexpr int ascii_area = 1 + 49 + 3;

// Column of position i within the hex area: its blank, then two digits.
constexpr int hex_column(int i) {
    return 3 * i + (i >= 8 ? 1 : 0);
}

// Where the two digits of each position go, counted from the blank after
// the offset: a table, as rows cut by a caret look them up for every byte.
struct digit_columns {
    unsigned char at[16];
};

constexpr digit_columns make_digit_columns() {
    digit_columns t{};
    for (int i = 0; i < 16; ++i)
        t.at[i] = static_cast<unsigned char>(hex_area + hex_column(i) + 1);
    return t;
}

constexpr digit_columns digits_at = make_digit_columns();

// The longest line the display builds in one piece: an offset of up to 20
// digits, then the 80 bytes of a row template; or a caret template.
constexpr size_t max_row = 20 + 80;
constexpr size_t max_caret = 80;

// An offset of eight hex digits changes in its upper six only every 256
// bytes, so those are kept as text from one row to the next.
constexpr unsigned long no_offset_high = ~0UL;
unsigned long offset_high = no_offset_high; // offset >> 8 that offset_text shows
char offset_text[8];

// Writes the offset as "%08lx" or "%08lu" would: at least eight digits.
inline char *put_offset(char *p, unsigned long value) {
    if (!decimal && value <= 0xffffffffUL) {
        if (value >> 8 != offset_high) {
            offset_high = value >> 8;
            memcpy(offset_text, hex_pair((value >> 24) & 0xff), 2);
            memcpy(offset_text + 2, hex_pair((value >> 16) & 0xff), 2);
            memcpy(offset_text + 4, hex_pair((value >> 8) & 0xff), 2);
        }
        memcpy(p, offset_text, 8); // its last two digits are replaced
        memcpy(p + 6, hex_pair(value & 0xff), 2);
        return p + 8;
    }
    char digits[24];
    int n = 0;
    if (decimal) {
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
    } else {
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
    }
    for (int i = n; i < 8; ++i)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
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
char *put_full_row(char *p, const unsigned char *b) {
    // The bytes are loaded one by one: the row buffer was just filled by
    // byte stores, and a wider load across several of them would have to
    // wait until they reach the cache.
    *p = ' ';
    char *h = p + hex_area;
    for (int i = 0; i < 8; ++i)
        memcpy(h + 3 * i, hexcol.col[b[i]], 4);
    h += 25; // the spare byte of the last column is the extra blank
    for (int i = 0; i < 8; ++i)
        memcpy(h + 3 * i, hexcol.col[b[8 + i]], 4);
    memcpy(p + ascii_area - 3, "  |", 3);
    char *a = p + ascii_area;
    put_ascii8(a, b);
    put_ascii8(a + 8, b + 8);
    memcpy(a + 16, "|\n", 2);
    return a + 18;
}

// Everything of a row after its offset but the bytes and the closing bar.
struct row_blank {
    char text[80];
};

constexpr row_blank make_row_template() {
    row_blank t{};
    for (char &ch : t.text)
        ch = ' ';
    t.text[ascii_area - 1] = '|';
    return t;
}

constexpr row_blank row_template = make_row_template();

// Any other row: positions already shown are blanks, the rest is padding. A
// row cut by a caret holds few new bytes, so it is the template with those
// bytes and the closing bar patched in.
inline char *put_partial_row(char *p, const unsigned char *bytes, int skip, int len) {
    memcpy(p, row_template.text, sizeof row_template.text);
    for (int i = skip; i < len; ++i) {
        unsigned char c = bytes[i];
        memcpy(p + digits_at.at[i], hex_pair(c), 2);
        p[ascii_area + i] = ascii.ch[c];
    }
    memcpy(p + ascii_area + len, "|\n", 2);
    return p + ascii_area + len + 2;
}

// Prints a row of len positions of which the first skip were shown before.
// The caller has reserved max_row bytes at p.
inline char *put_row(char *p, const unsigned char *bytes, int skip, int len) {
    unsigned long offset = databufferoffset;
    p = put_offset(p, offset);
    databufferoffset = offset + static_cast<unsigned long>(len - skip);
    if (len == 16 && skip == 0) return put_full_row(p, bytes);
    return put_partial_row(p, bytes, skip, len);
}

} // namespace

namespace {
void flush_filtered();
void block_filtered(const unsigned char *bytes, size_t n);
} // namespace

void flushdatabuffer() {
    if (display_row::filtered) {
        flush_filtered();
        return;
    }
    int len = databufferlen;
    if (len == 0) return;
    char *p = out_reserve(max_row);
    p = put_row(p, databuffer, skipdatabufferlen, len);
    out_commit(p);
    nbytesprinted = len;
    databufferlen = 0;
    skipdatabufferlen = 0;
}

void addrawblock(const unsigned char *bytes, size_t n) {
    if (display_row::filtered) {
        block_filtered(bytes, n);
        return;
    }
    // Top up the row held, then whole rows straight from bytes; what is left
    // stays in the row buffer.
    while (n > 0) {
        int len = databufferlen;
        if (len == 0 && n >= 16) {
            // Up to 32 rows per reservation: 3200 bytes.
            size_t rows = n / 16 < 32 ? n / 16 : 32;
            char *p = out_reserve(max_row * rows);
            for (size_t r = 0; r < rows; ++r) {
                p = put_offset(p, databufferoffset);
                p = put_full_row(p, bytes);
                databufferoffset += 16;
                bytes += 16;
            }
            out_commit(p);
            n -= rows * 16;
            nbytesprinted = 16;
            continue;
        }
        size_t room = static_cast<size_t>(16 - len);
        size_t k = n < room ? n : room;
        memcpy(databuffer + len, bytes, k);
        databufferlen = len + static_cast<int>(k);
        bytes += k;
        n -= k;
        if (databufferlen == 16) flushdatabuffer();
    }
}

namespace {

struct caret_template {
    char text[80];
    int len;
};

// Caret lines for each number of positions printed (0 only before any row)
// without and with the second caret: nine blanks, the caret under the first
// hex digit of the last position, and the second caret under its ASCII
// character.
struct caret_table {
    caret_template line[2][17];
};

constexpr caret_table make_caret_table() {
    caret_table t{};
    for (int second = 0; second < 2; ++second) {
        for (int n = 0; n <= 16; ++n) {
            caret_template &c = t.line[second][n];
            for (char &ch : c.text)
                ch = ' ';
            if (n >= 1) {
                c.text[9 + hex_column(n - 1) + 1] = '^';
                c.len = 9 + hex_column(n - 1) + 3;
            } else {
                c.len = 9 + 49;
            }
            if (second) {
                c.len = 9 + 49 + 3 + (n > 1 ? n - 1 : 0);
                c.text[c.len++] = '^';
            }
        }
    }
    return t;
}

constexpr caret_table caret_templates = make_caret_table();

// The row up to the latest byte, if it holds one not yet shown, and the caret
// line under that byte. The caller has reserved max_row + max_caret bytes.
inline char *put_caret(char *p, int second_caret) {
    int len = databufferlen;
    int n = nbytesprinted;
    if (len != 0) {
        p = put_row(p, databuffer, skipdatabufferlen, len);
        n = len;
        nbytesprinted = n;
    }
    // n is at most 16: rows never hold more.
    const caret_template &t = caret_templates.line[second_caret ? 1 : 0][n];
    memcpy(p, t.text, sizeof t.text);
    skipdatabufferlen = n;
    databufferlen = n;
    return p + t.len;
}

// The caret line, then lead, text and a newline, all in one piece of the
// output buffer.
void caret_line(int second_caret, const char *lead, size_t lead_len, const char *text) {
    size_t text_len = strlen(text);
    // Report texts are short; an overlong one is written on its own.
    if (lead_len + text_len > 256) {
        out_commit(put_caret(out_reserve(max_row + max_caret), second_caret));
        out_write(lead, lead_len);
        out_puts(text);
        out_putc('\n');
        return;
    }
    char *p = out_reserve(max_row + max_caret + lead_len + text_len + 1);
    p = put_caret(p, second_caret);
    memcpy(p, lead, lead_len);
    memcpy(p + lead_len, text, text_len);
    p += lead_len + text_len;
    *p++ = '\n';
    out_commit(p);
}

// The filtered ways of the calls below: a window shows only what belongs to
// its bytes; colour changes how rows and carets look, not where anything
// stands. (--check does not use the display at all.)

// Offset of the byte most recently added (the one a caret would point at).
unsigned long latest_offset() {
    return databufferoffset + static_cast<unsigned long>(databufferlen - skipdatabufferlen) - 1;
}

// Room for a row and a caret line in colour, and a report text of up to 256
// bytes after them.
constexpr size_t max_filtered = max_row + max_colour_row + max_caret + max_colour_caret + 256;

// A row line of positions [skip, len) of the row buffer whose first shown
// byte is at offset; in colour, the byte at mark in reverse video.
char *put_shown_row(char *p, int skip, int len, unsigned long offset, int mark) {
    if (colour_on) {
        char digits[24];
        size_t n = static_cast<size_t>(put_offset(digits, offset) - digits);
        p = colour_offset(p, digits, n);
        return colour_row(p, databuffer, skip, len, mark);
    }
    p = put_offset(p, offset);
    if (len == 16 && skip == 0) return put_full_row(p, databuffer);
    return put_partial_row(p, databuffer, skip, len);
}

void flush_filtered() {
    int len = databufferlen;
    if (len == 0) return;
    int skip = skipdatabufferlen;
    unsigned long offset = databufferoffset;
    row_span v = window_row(offset, skip, len);
    if (v.shown) {
        char *p = out_reserve(max_row + max_colour_row);
        out_commit(
            put_shown_row(p, v.from, v.to, offset + static_cast<unsigned long>(v.from - skip), -1));
    }
    databufferoffset = offset + static_cast<unsigned long>(len - skip);
    nbytesprinted = len;
    databufferlen = 0;
    skipdatabufferlen = 0;
}

// Full rows that would show nothing from offset on, if the window is set.
size_t hidden_rows(unsigned long offset) {
    if (!window::on || offset >= window::end) return ~size_t{0};
    if (window::begin >= offset + 16) return (window::begin - offset) / 16;
    return 0;
}

// As addrawblock, but the last byte always stays in the row buffer, where a
// report at the end of the input finds it.
void block_filtered(const unsigned char *bytes, size_t n) {
    while (n > 0) {
        if (databufferlen >= 16) flushdatabuffer();
        int len = databufferlen;
        if (len == 0 && n > 16 && !window::on) {
            // Whole rows in colour, straight from the bytes, as many as
            // one reservation of at most 4096 bytes holds.
            constexpr size_t per_reservation = 4096 / (max_row + max_colour_row);
            size_t rows = (n - 1) / 16 < per_reservation ? (n - 1) / 16 : per_reservation;
            char *p = out_reserve(rows * (max_row + max_colour_row));
            for (size_t r = 0; r < rows; ++r) {
                char digits[24];
                size_t k = static_cast<size_t>(put_offset(digits, databufferoffset) - digits);
                p = colour_offset(p, digits, k);
                p = colour_row(p, bytes, 0, 16, -1);
                databufferoffset += 16;
                bytes += 16;
            }
            out_commit(p);
            n -= rows * 16;
            nbytesprinted = 16;
            continue;
        }
        if (len == 0 && n > 16) {
            // Whole rows that show nothing are only counted.
            size_t rows = (n - 1) / 16;
            size_t hidden = hidden_rows(databufferoffset);
            rows = rows < hidden ? rows : hidden;
            if (rows > 0) {
                databufferoffset += rows * 16;
                nbytesprinted = 16;
                bytes += rows * 16;
                n -= rows * 16;
                continue;
            }
        }
        size_t room = static_cast<size_t>(16 - len);
        size_t k = n < room ? n : room;
        memcpy(databuffer + len, bytes, k);
        databufferlen = len + static_cast<int>(k);
        bytes += k;
        n -= k;
    }
}

// As put_caret, for a latest byte that the window shows.
char *put_caret_filtered(char *p, int second_caret) {
    int len = databufferlen;
    int skip = skipdatabufferlen;
    int n = nbytesprinted;
    if (len != 0) {
        unsigned long offset = databufferoffset;
        row_span v = window_row(offset, skip, len);
        p = put_shown_row(p, v.from, v.to, offset + static_cast<unsigned long>(v.from - skip),
                          v.to > v.from ? len - 1 : -1);
        databufferoffset = offset + static_cast<unsigned long>(len - skip);
        n = len;
        nbytesprinted = n;
    }
    if (colour_on && second_caret) {
        p = colour_error_caret(p, n);
    } else {
        const caret_template &t = caret_templates.line[second_caret ? 1 : 0][n];
        memcpy(p, t.text, sizeof t.text);
        p += t.len;
    }
    skipdatabufferlen = n;
    databufferlen = n;
    return p;
}

bool caret_hidden() {
    return !window_holds(latest_offset());
}

void error_filtered(const char *message) {
    if (caret_hidden()) return;
    size_t len = strlen(message);
    if (len > 256) { // report texts are short; an overlong one is written on its own
        out_commit(put_caret_filtered(out_reserve(max_filtered), 1));
        out_puts("\n          Error: ");
        out_puts(message);
        out_putc('\n');
        return;
    }
    char *p = put_caret_filtered(out_reserve(max_filtered), 1);
    if (colour_on) {
        p = colour_error_text(p, message, len);
    } else {
        memcpy(p, "\n          Error: ", 18);
        memcpy(p + 18, message, len);
        p += 18 + len;
        *p++ = '\n';
    }
    out_commit(p);
}

void event_filtered(const char *name, size_t len) {
    if (caret_hidden()) return;
    if (len > 256) {
        out_commit(put_caret_filtered(out_reserve(max_filtered), 0));
        out_write(name, len);
        out_putc('\n');
        return;
    }
    char *p = put_caret_filtered(out_reserve(max_filtered), 0);
    if (colour_on) {
        p = colour_event_text(p, name, len);
    } else {
        memcpy(p, name, len);
        p += len;
        *p++ = '\n';
    }
    out_commit(p);
}

} // namespace

void display_filters_changed() {
    display_row::filtered = colour_on || window::on;
}

unsigned long display_next_offset() {
    return databufferoffset + static_cast<unsigned long>(databufferlen - skipdatabufferlen);
}

void display_skipped(unsigned long start, unsigned long n) {
    // As the row would stand had each byte gone through addrawdata with
    // nothing shown: a full row is printed only when the next byte comes.
    int len = n == 0 ? 0 : static_cast<int>((n - 1) % 16) + 1;
    databufferlen = len;
    skipdatabufferlen = 0;
    databufferoffset = start + n - static_cast<unsigned long>(len);
}

void printchr_filtered(int c) {
    if (!caret_hidden()) out_putc(c);
}

void printcursor(int second_caret) {
    if (display_row::filtered) {
        if (!caret_hidden())
            out_commit(put_caret_filtered(out_reserve(max_filtered), second_caret));
        return;
    }
    out_commit(put_caret(out_reserve(max_row + max_caret), second_caret));
}

void printerr(const char *message) {
    if (display_row::filtered) {
        error_filtered(message);
        return;
    }
    caret_line(1, "\n          Error: ", 18, message);
}

void printctl(const char *name) {
    if (!verbose || advanced) return;
    if (display_row::filtered) {
        event_filtered(name, strlen(name));
        return;
    }
    caret_line(0, "", 0, name);
}

void showevent(const event_name &name) {
    if (display_row::filtered) {
        event_filtered(name.text, static_cast<size_t>(name.len - 1));
        return;
    }
    char *p = out_reserve(max_row + max_caret + sizeof name.text);
    p = put_caret(p, 0);
    memcpy(p, name.text, sizeof name.text);
    out_commit(p + name.len);
}

void display_reset(unsigned long offset) {
    memset(databuffer, 0, sizeof databuffer);
    databufferlen = 0;
    skipdatabufferlen = 0;
    databufferoffset = offset;
    nbytesprinted = 0;
    offset_high = no_offset_high;
}
