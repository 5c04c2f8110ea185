// Annotated hex dump: rows of 16 bytes with offset, hex columns and ASCII
// column, cut at a byte when a caret line has to point at it.
//
// The display knows nothing of the syntax: the scanner hands it every byte
// with addrawdata before looking at the byte, and asks for a caret under the
// latest byte with printerr or printctl. Output goes through output.h.
//
// Running it in-process (tests, fuzzers): point the output at a stream with
// out_set_stream, then call out_reset and display_reset before each run so
// that it starts like a fresh process; out_flush at the end pushes everything
// into the stream.
#ifndef PARENSCAN_DISPLAY_H
#define PARENSCAN_DISPLAY_H

#include <cstddef>

#include "output.h"
#include "source.h"

// Prints the bytes held in the current row, if any, and empties it.
void flushdatabuffer();

// The bytes of the current row and how many positions it holds. They live
// here only so that addrawdata, called for every input byte, can be inline;
// nothing but the display touches them.
namespace display_row {
inline unsigned char databuffer[16];
inline int databufferlen;
// Set while --color or a window stands between the scanner and
// the plain dump (display_filters_changed): each call that prints then takes
// a way of its own, and without them nothing costs more than this test.
inline bool filtered;
} // namespace display_row

// To be called once colour_on or the window has been set.
void display_filters_changed();

// The offset of the next byte to come, counted over the whole run.
unsigned long display_next_offset();

// The n bytes of a stream from offset start on were scanned without the
// display, because none of them is in the window: the row and the offsets
// stand as if they had been added and not shown. For the start of a stream.
void display_skipped(unsigned long start, unsigned long n);

// Adds a byte to the current row, printing the previous row first when full.
inline void addrawdata(int c) {
    using namespace display_row;
    if (databufferlen >= 16) flushdatabuffer();
    databuffer[databufferlen++] = static_cast<unsigned char>(c);
}

// As addrawdata for each of the n bytes in turn, for bytes about which
// nothing will be reported (the inside of verbatim data): nothing may be
// printed after them before the next addrawdata or flushdatabuffer. A row
// they complete is therefore printed at once, straight from bytes, which
// gives the same output as printing it when the next byte arrives.
void addrawblock(const unsigned char *bytes, size_t n);

// Prints the row up to the latest byte and a caret line under it; a non-zero
// flag adds a second caret under the byte's ASCII character.
void printcursor(int second_caret);

// Reports an error at the latest byte: always shown.
void printerr(const char *message);

// Reports an event at the latest byte: shown only with --verbose and without
// --advanced; otherwise it changes nothing at all.
void printctl(const char *name);

// An event name as the display copies it: the name and its newline in one
// fixed-size piece, so that an event line needs no strlen and no copy of
// variable length. Made at compile time by event_name_of.
struct event_name {
    char text[16];
    int len; // of the name and its newline
};

// Names of up to 15 characters.
constexpr event_name event_name_of(const char *name) {
    event_name e{};
    int n = 0;
    while (name[n] != '\0' && n < 15) {
        e.text[n] = name[n];
        ++n;
    }
    e.text[n] = '\n';
    e.len = n + 1;
    return e;
}

// The event line of printevent, whose flag test is inline: without
// --verbose an event costs no call.
void showevent(const event_name &name);

// printctl for a name made by event_name_of.
inline void printevent(const event_name &name) {
    if (verbose && !advanced) showevent(name);
}

void printchr_filtered(int c);

// Writes a token character at once.
inline void printchr(int c) {
    if (display_row::filtered) {
        printchr_filtered(c);
        return;
    }
    out_putc(c);
}

// Back to the state at program start: empty row, nothing printed, the
// running offset at offset (0 at program start; tests pass a large one to
// see offsets wider than eight digits). The filters stay as they are.
void display_reset(unsigned long offset = 0);

#endif
