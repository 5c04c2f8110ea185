#include "colour.h"

#include <cstring>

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
struct class_table {
    unsigned char of[256];
    char sgr[5][6]; // five bytes each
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
    return t;
}

constexpr class_table classes = make_classes();

constexpr char digits[] = "0123456789abcdef";

// The ASCII column shows the bar as a dot, so that it cannot be taken for
// the column's end.
inline char ascii_of(unsigned char c) {
    return c >= 32 && c <= 126 && c != '|' ? static_cast<char>(c) : '.';
}

} // namespace

char *colour_offset(char *p, const char *text, size_t n) {
    p = put(p, dim);
    memcpy(p, text, n);
    return put(p + n, reset);
}

char *colour_row(char *p, const unsigned char *bytes, int skip, int len, int mark) {
    *p++ = ' ';
    int current = -1; // the class whose colour is on
    for (int i = 0; i < 16; ++i) {
        if (i == 8) *p++ = ' ';
        if (i < skip || i >= len) {
            if (current >= 0) {
                p = put(p, reset);
                current = -1;
            }
            memcpy(p, "   ", 3);
            p += 3;
            continue;
        }
        unsigned char c = bytes[i];
        *p++ = ' ';
        int k = classes.of[c];
        if (k != current) {
            memcpy(p, classes.sgr[k], 5);
            p += 5;
            current = k;
        }
        if (i == mark) p = put(p, reverse_on);
        p[0] = digits[c >> 4];
        p[1] = digits[c & 15];
        p += 2;
        if (i == mark) p = put(p, reverse_off);
    }
    if (current >= 0) p = put(p, reset);
    p = put(p, "  |");
    current = -1;
    for (int i = 0; i < len; ++i) {
        if (i < skip) {
            *p++ = ' ';
            continue;
        }
        unsigned char c = bytes[i];
        int k = classes.of[c];
        if (k != current) {
            memcpy(p, classes.sgr[k], 5);
            p += 5;
            current = k;
        }
        if (i == mark) p = put(p, reverse_on);
        *p++ = ascii_of(c);
        if (i == mark) p = put(p, reverse_off);
    }
    if (current >= 0) p = put(p, reset);
    return put(p, "|\n");
}

char *colour_error_caret(char *p, int n) {
    // As the plain caret line: nine blanks, three columns per position and
    // one more from position 8 on; the second caret after the hex area.
    int at = n > 0 ? n - 1 : 0;
    int first = 9 + 3 * at + (at >= 8 ? 1 : 0) + 1;
    int second = 9 + 49 + 3 + at;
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
