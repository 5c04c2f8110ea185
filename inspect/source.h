// The byte source of parenscan: raw bytes or a decoded hex dump, one at a
// time or in blocks; and the byte classes the other parts share.
#ifndef PARENSCAN_SOURCE_H
#define PARENSCAN_SOURCE_H

#include <cstddef>
#include <cstdio>

#include "settings.h"

// Set when a hex dump could not be decoded to its end: under --strict that
// input was not checked whole. Cleared only by whoever reads it.
extern int undecodable_input;

// Bytes that my_getblock may still hand out over all streams of the run, so
// that a window into the dump stops reading once it has been passed. No limit
// unless main sets the window's (window_input_budget).
extern unsigned long input_budget;

// Where a character stands in the input as written: its line and its column,
// both from 1, columns counting bytes.
struct written_place {
    unsigned long line;
    unsigned long column;
};

// The place of the character after c, which stands at p.
inline void advance_place(written_place &p, int c) {
    if (c == '\n') {
        ++p.line;
        p.column = 1;
    } else {
        ++p.column;
    }
}

// For an input that is decoded before it is scanned, the place as written of
// each byte of the block that my_getblock returned last, in the same order:
// for a hex dump, the first digit of the byte's pair; under --transport (and
// --check, which alone needs them), for a byte of a transport block the
// base64 character that holds its first bit, for any other the byte itself.
// Null for an input that is scanned as written, whose places follow from the
// bytes themselves.
const written_place *block_places();

// In a decoded input, the place as written where reading stopped: that of
// the character after the last one read.
written_place reading_stopped();

// Where a hex dump that cannot be decoded is reported: the message (without
// a newline) and the place of the offending character. Unless set otherwise,
// a diagnostic through logit, which names no input.
extern void (*report_undecodable)(const char *message, written_place at);

// The value of a hex digit (either case), or -1 for any other byte 0 to 255.
int hex_value(int c);

// Decodes one pair of hex digits from a hex dump; see my_getc.
int my_getc_hex(FILE *in);

// The scanner's only byte source: the next byte (0 to 255), or -1 at the end
// of the stream, on a read error, or when a hex dump cannot be decoded (which
// has then been reported). Raw bytes come without taking the stream lock.
inline int my_getc(FILE *in) {
    if (settings.assume_hex) return my_getc_hex(in);
    return getc_unlocked(in);
}

// Makes in ready for my_getblock before anything is read from it, and
// returns whether my_getblock may read it in whole blocks: from a regular
// file or a memory stream, but not from a pipe or a terminal, where a block
// read would wait for more than has arrived, and so hold back what has; nor
// in a hex dump, which is decoded a byte at a time.
int input_begin(FILE *in);

// The next input bytes for a scanner that walks them with a pointer instead
// of a call per byte: up to input_block_size bytes, valid until the next
// call; none where my_getc would return -1, nor once input_budget is spent.
// Unless blockwise (input_begin's result), they come one at a time from
// my_getc. Returned by value, so that the caller's pointer can stay in a
// register.
constexpr size_t input_block_size = 1 << 16;
struct input_bytes {
    const unsigned char *bytes;
    size_t count;
};
input_bytes my_getblock(FILE *in, int blockwise);

// Under --transport: the next input_block_size bytes of a stream that
// input_begin found blockwise, whatever the budget; none at its end or on a
// read error.
input_bytes read_input_block(FILE *in);

// 1 for tab, line feed, vertical tab, form feed, carriage return and blank.
constexpr int whitespace_p(int c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// The 64 digits of base64, in the order of their values: those of a base64
// literal and of a transport block's text.
inline constexpr char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

#endif
