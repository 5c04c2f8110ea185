#include "colour.h"

#include <cstring>

#include "layout.h"

namespace {

// Every sequence of one kind has one length, so that each is a fixed copy.
constexpr char reset[] = "\033[0m";
constexpr char dim[] = "\033[2m";
constexpr char bold_red[] = "\033[1;31m";
constexpr char reverse_on[] = "\033[7m";
constexpr char reverse_off[] = "\033[27m";

template <size_t N>
inline char *put(char *p, const char (&s)[N]) {
    memcpy(p, s, N - 1);
    return p + N - 1;
}

// The classes of hexyl, each in its own foreground colour: the zero byte,
// printable ASCII, ASCII white space, other ASCII, and bytes of 0x80 and up.
// The blank counts as white space, as everywhere in parenscan.
//
// For each byte value its hex cell and its text character, each after the
// five bytes of its class's colour, which every byte carries: one copy of
// eight bytes a byte, at a fixed step, with no test of the bytes before it.
// (Writing a colour only where the class changes made every byte wait for
// the length of the one before, at twice the cost of the plain row.)
struct class_table {
    unsigned char of[256];
    char sgr[5][8];     // five bytes each, and room to store eight
    char hex[256][16];  // colour, blank, two digits; room to copy eight from 5
    char text[256][16]; // colour, character; the same room
};

constexpr class_table make_classes() {
    class_table t{};
    for (int c = 0; c < 256; ++c) {
        if (c == 0)
            t.of[c] = 0;
        else if (c >= 0x80)
            t.of[c] = 4;
        else if (c == ' ' || (c >= 9 && c <= 13))
            t.of[c] = 2;
        else if (c > ' ' && c < 127)
            t.of[c] = 1;
        else
            t.of[c] = 3;
    }
    const char *codes[5] = {"90", "36", "32", "35", "33"};
    for (int k = 0; k < 5; ++k) {
        t.sgr[k][0] = '\033';
        t.sgr[k][1] = '[';
        t.sgr[k][2] = codes[k][0];
        t.sgr[k][3] = codes[k][1];
        t.sgr[k][4] = 'm';
    }
    for (int c = 0; c < 256; ++c) {
        for (int i = 0; i < 5; ++i)
            t.hex[c][i] = t.text[c][i] = t.sgr[t.of[c]][i];
        t.hex[c][5] = ' ';
        t.hex[c][6] = layout::hex_digit[c >> 4];
        t.hex[c][7] = layout::hex_digit[c & 15];
        t.text[c][5] = layout::ascii_of(c);
    }
    return t;
}

constexpr class_table classes = make_classes();

} // namespace

char *colour_offset(char *p, const char *text, size_t n) {
    p = put(p, dim);
    memcpy(p, text, n);
    return put(p + n, reset);
}

namespace {

// One byte's cell of a class table, size bytes long, whose last own bytes
// are the byte's own characters: at a caret's byte those in reverse video.
inline char *put_cell(char *p, const char (&cell)[16], int size, int own, bool marked) {
    memcpy(p, cell, 8);
    p += size;
    if (marked) {
        p -= own;
        p = put(p, reverse_on);
        memcpy(p, cell + size - own, static_cast<size_t>(own));
        p = put(p + own, reverse_off);
    }
    return p;
}

// Positions [from, to) of the hex area, each a colour, a blank and two
// digits. The byte at mark (a caret's) has its digits, not the blank, in
// reverse video; it is never in a whole row.
inline char *put_hex_cells(char *p, const unsigned char *bytes, int from, int to, int mark,
                           bool &coloured) {
    for (int i = from; i < to; ++i)
        p = put_cell(p, classes.hex[bytes[i]], 8, 2, i == mark);
    coloured = coloured || to > from;
    return p;
}

} // namespace

char *colour_row(char *p, const unsigned char *bytes, int skip, int len, int mark) {
    using layout::cell_width;
    using layout::half_row;
    *p++ = ' ';
    bool coloured = false; // a colour is on
    if (skip == 0 && len == layout::row_bytes && mark < 0) {
        // A whole row, the common case.
        p = put_hex_cells(p, bytes, 0, half_row, -1, coloured);
        *p++ = ' ';
        p = put_hex_cells(p, bytes, half_row, layout::row_bytes, -1, coloured);
    } else {
        for (int lo = 0; lo < layout::row_bytes; lo += half_row) {
            int hi = lo + half_row;
            if (lo > 0) *p++ = ' ';
            // Blanks for the positions shown before, the bytes, then
            // blanks for the positions not held, with no colour on them.
            int from = skip > lo ? (skip < hi ? skip : hi) : lo;
            int to = len < hi ? (len > from ? len : from) : hi;
            if (coloured && from > lo) {
                p = put(p, reset);
                coloured = false;
            }
            memset(p, ' ', static_cast<size_t>(cell_width * (from - lo)));
            p += cell_width * (from - lo);
            p = put_hex_cells(p, bytes, from, to, mark, coloured);
            if (coloured && to < hi) {
                p = put(p, reset);
                coloured = false;
            }
            memset(p, ' ', static_cast<size_t>(cell_width * (hi - to)));
            p += cell_width * (hi - to);
        }
    }
    if (coloured) p = put(p, reset);
    p = put(p, "  |");
    memset(p, ' ', static_cast<size_t>(skip));
    p += skip;
    for (int i = skip; i < len; ++i)
        p = put_cell(p, classes.text[bytes[i]], 6, 1, i == mark);
    if (len > skip) p = put(p, reset);
    return put(p, "|\n");
}

char *colour_error_caret(char *p, int n) {
    // The columns of the plain caret line.
    int at = n - 1;
    int first = layout::offset_digits + layout::digits(at);
    int second = layout::offset_digits + layout::ascii(at);
    memset(p, ' ', static_cast<size_t>(first));
    p = put(p + first, bold_red);
    *p++ = '^';
    p = put(p, reset);
    int gap = second - first - 1;
    memset(p, ' ', static_cast<size_t>(gap));
    p = put(p + gap, bold_red);
    *p++ = '^';
    return put(p, reset);
}

char *colour_error_text(char *p, const char *message, size_t len) {
    p = put(p, "\n          ");
    p = put(p, bold_red);
    p = put(p, "Error: ");
    memcpy(p, message, len);
    p = put(p + len, reset);
    *p++ = '\n';
    return p;
}

char *colour_event_text(char *p, const char *name, size_t len) {
    p = put(p, dim);
    memcpy(p, name, len);
    p = put(p + len, reset);
    *p++ = '\n';
    return p;
}
