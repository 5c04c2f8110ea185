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
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char *pair = hex.pair[(value >> shift) & 0xff];
            *p++ = pair[0];
            *p++ = pair[1];
        }
        return p;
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

char *put_blanks(char *p, int n) {
    while (n-- > 0)
        *p++ = ' ';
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

// Any other row: positions already shown are blanks, the rest is padding.
char *put_partial_row(char *p) {
    for (int i = 0; i < databufferlen; ++i) {
        if (i == 8) *p++ = ' ';
        if (i < skipdatabufferlen) {
            p = put_blanks(p, 3);
        } else {
            const char *pair = hex.pair[databuffer[i]];
            p[0] = ' ';
            p[1] = pair[0];
            p[2] = pair[1];
            p += 3;
            ++databufferoffset;
        }
    }
    for (int i = databufferlen; i < 16; ++i) {
        if (i == 8) *p++ = ' ';
        p = put_blanks(p, 3);
    }
    p[0] = ' ';
    p[1] = ' ';
    p[2] = '|';
    p += 3;
    p = put_blanks(p, skipdatabufferlen);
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

void printcursor(int second_caret) {
    flushdatabuffer();
    // 9 + 49 + 3 + 15 + 1 characters at most
    char *p = put_blanks(out_reserve(80), 9);
    for (int i = 0; i < 16; ++i) {
        if (i == 8) *p++ = ' ';
        if (i + 1 == nbytesprinted) {
            p[0] = ' ';
            p[1] = '^';
            p[2] = ' ';
            p += 3;
            if (!second_caret) break;
        } else {
            p = put_blanks(p, 3);
        }
    }
    if (second_caret) {
        p = put_blanks(p, 3);
        if (nbytesprinted > 1) p = put_blanks(p, nbytesprinted - 1);
        *p++ = '^';
    }
    out_commit(p);
    skipdatabufferlen = nbytesprinted;
    databufferlen = nbytesprinted;
}

void printerr(const char *message) {
    printcursor(1);
    out_puts("\n          Error: ");
    out_puts(message);
    out_putc('\n');
}

void printctl(const char *name) {
    if (!verbose || advanced) return;
    printcursor(0);
    out_puts(name);
    out_putc('\n');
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
