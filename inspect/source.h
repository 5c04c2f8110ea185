// The frame of parenscan that every other part leans on: the option flags,
// the diagnostic printer and the byte source.
#ifndef PARENSCAN_SOURCE_H
#define PARENSCAN_SOURCE_H

#include <cstddef>
#include <cstdio>

// Option flags, 0 at start, set to 1 by main before any input is read.
extern int assume_hex; // --assume-hex: the input is a hex dump to decode
extern int decimal;    // --decimal: row offsets in decimal
extern int verbose;    // --verbose: show event lines
extern int advanced;   // --advanced: hide event lines even with --verbose

// Writes "parenscan: ", the formatted text and a newline to standard error,
// after flushing standard output so that the message follows the rows that
// led to it. errno is left as it was.
void logit(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Decodes one pair of hex digits from a hex dump; see my_getc.
int my_getc_hex(FILE *in);

// The scanner's only byte source: the next byte (0 to 255), or -1 at the end
// of the stream, on a read error, or when a hex dump cannot be decoded (which
// has then been reported). Raw bytes come without taking the stream lock.
inline int my_getc(FILE *in) {
    if (assume_hex) return my_getc_hex(in);
    return getc_unlocked(in);
}

// Up to n raw bytes at once, for verbatim data, none of whose bytes but the
// last needs a look. Returns 0 for hex-dump input, where every byte has to
// be decoded by my_getc; fewer than n at the end of the stream or on a read
// error, which the next my_getc then reports as -1.
size_t my_read(FILE *in, unsigned char *bytes, size_t n);

// 1 for tab, line feed, vertical tab, form feed, carriage return and blank.
inline int whitespace_p(int c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

#endif
