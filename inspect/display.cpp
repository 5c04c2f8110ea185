#include "display.h"

#include <cstring>

#include "output.h"
#include "source.h"

using display_row::databuffer;
using display_row::databufferlen;

namespace {

// Positions below skipdatabufferlen were already shown on a caret's row line
// and print as blanks; they keep later bytes in the columns they would have
// had without the interruption.
int skipdatabufferlen;
unsigned long databufferoffset; // bytes shown so far in the whole run
int nbytesprinted;              // positions of the last printed row

struct hex_pairs {
    char pair[256][2];
};

constexpr hex_pairs make_hex_pairs() {
    constexpr const char *digits = "0123456789abcdef";
    hex_pairs t{};
    for (int i = 0; i < 256; ++i) {
        t.pair[i][0] = digits[i >> 4];
        t.pair[i][1] = digits[i & 15];
    }
    return t;
}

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

constexpr hex_pairs hex = make_hex_pairs();
constexpr hex_columns hexcol = make_hex_columns();
constexpr ascii_column ascii = make_ascii_column();

// Writes the offset as "%08lx" or "%08lu" would: at least eight digits.
char *put_offset(char *p, unsigned long value) {
    if (!decimal && value <= 0xffffffffUL) {
        memcpy(p, hex.pair[(value >> 24) & 0xff], 2);
        memcpy(p + 2, hex.pair[(value >> 16) & 0xff], 2);
        memcpy(p + 4, hex.pair[(value >> 8) & 0xff], 2);
        memcpy(p + 6, hex.pair[value & 0xff], 2);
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

// The row of a full run of 16 fresh bytes, the common case.
char *put_full_row(char *p) {
    // A local copy: stores through p could alias the row buffer, which would
    // make the compiler reload every byte after every store.
    unsigned char b[16];
    memcpy(b, databuffer, 16);
    for (int i = 0; i < 8; ++i)
        memcpy(p + 3 * i, hexcol.col[b[i]], 4);
    p += 25; // the spare byte of the last column is the extra blank
    for (int i = 0; i < 8; ++i)
        memcpy(p + 3 * i, hexcol.col[b[8 + i]], 4);
    p += 24;
    memcpy(p, "  |", 3);
    p += 3;
    for (int i = 0; i < 16; ++i)
        p[i] = ascii.ch[b[i]];
    p += 16;
    databufferoffset += 16;
    return p;
}

// Column of position i within the hex area: its blank, then two digits.
constexpr int hex_column(int i) {
    return 3 * i + (i >= 8 ? 1 : 0);
}

// 80 blanks to lay lines out on, so that blank runs cost one copy.
constexpr char blank_line[81] = "                                        "
                                "                                        ";

// Any other row: positions already shown are blanks, the rest is padding.
char *put_partial_row(char *p) {
    memcpy(p, blank_line, 49);
    for (int i = skipdatabufferlen; i < databufferlen; ++i)
        memcpy(p + hex_column(i) + 1, hex.pair[databuffer[i]], 2);
    databufferoffset += static_cast<unsigned long>(databufferlen - skipdatabufferlen);
    p += 49;
    memcpy(p, "  |", 3);
    p += 3;
    memcpy(p, blank_line, 16);
    p += skipdatabufferlen;
    for (int i = skipdatabufferlen; i < databufferlen; ++i)
        *p++ = ascii.ch[databuffer[i]];
    return p;
}

} // namespace

void flushdatabuffer() {
    if (databufferlen == 0) return;
    // offset (at most 20 digits), blank, 49 hex columns, "  |", 16, "|\n"
    char *p = out_reserve(96);
    p = put_offset(p, databufferoffset);
    *p++ = ' ';
    if (databufferlen == 16 && skipdatabufferlen == 0)
        p = put_full_row(p);
    else
        p = put_partial_row(p);
    *p++ = '|';
    *p++ = '\n';
    out_commit(p);
    nbytesprinted = databufferlen;
    databufferlen = 0;
    skipdatabufferlen = 0;
}

void addrawblock(const unsigned char *bytes, size_t n) {
    while (n > 0) {
        if (databufferlen >= 16) flushdatabuffer();
        size_t room = static_cast<size_t>(16 - databufferlen);
        size_t k = n < room ? n : room;
        memcpy(databuffer + databufferlen, bytes, k);
        databufferlen += static_cast<int>(k);
        bytes += k;
        n -= k;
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

// The caret line, then lead, text and a newline when text is given, all in
// one piece of the output buffer.
void caret_line(int second_caret, const char *lead, size_t lead_len, const char *text) {
    flushdatabuffer();
    size_t text_len = text ? strlen(text) : 0;
    // Report texts are short; an overlong one is written on its own.
    bool inline_text = text && lead_len + text_len <= 256;
    char *p = out_reserve(80 + (inline_text ? lead_len + text_len + 1 : 0));
    int n = nbytesprinted < 0 || nbytesprinted > 16 ? 0 : nbytesprinted;
    const caret_template &t = caret_templates.line[second_caret ? 1 : 0][n];
    memcpy(p, t.text, sizeof t.text);
    int len = t.len;
    p += len;
    if (inline_text) {
        memcpy(p, lead, lead_len);
        memcpy(p + lead_len, text, text_len);
        p += lead_len + text_len;
        *p++ = '\n';
    }
    out_commit(p);
    if (text && !inline_text) {
        out_puts(lead);
        out_puts(text);
        out_putc('\n');
    }
    skipdatabufferlen = nbytesprinted;
    databufferlen = nbytesprinted;
}

} // namespace

void printcursor(int second_caret) {
    caret_line(second_caret, "", 0, nullptr);
}

void printerr(const char *message) {
    caret_line(1, "\n          Error: ", 18, message);
}

void printctl(const char *name) {
    if (!verbose || advanced) return;
    caret_line(0, "", 0, name);
}

void printchr(int c) {
    out_putc(c);
}

void display_reset(unsigned long offset) {
    memset(databuffer, 0, sizeof databuffer);
    databufferlen = 0;
    skipdatabufferlen = 0;
    databufferoffset = offset;
    nbytesprinted = 0;
}
