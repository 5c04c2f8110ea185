// The window of --skip and --length: of the whole dump, only the bytes at
// the offsets [begin, end) are shown, and the reports and token characters
// that belong to them. The scan itself still reads from the start, so that
// its state at the window is right.
//
// The window comes from the settings; this file holds all the arithmetic of
// what it shows, hides and needs to read.
#ifndef PARENSCAN_WINDOW_H
#define PARENSCAN_WINDOW_H

#include <cstddef>

// Whether a window is set, and its offsets.
bool window_on();
unsigned long window_begin();
unsigned long window_end();

// The bytes the run has to read over all its inputs: past the window nothing
// more is shown, so nothing more is read, unless --strict has to see every
// byte for its status. ~0UL: no limit.
unsigned long window_input_budget();

// Whether the byte at offset is shown: always, when no window is set.
bool window_holds(unsigned long offset);

// For a stream whose first byte is at offset start: how many of its bytes
// come before the first one shown, 0 when that is the first (as always
// without a window), ~0UL when the window ends before the stream begins.
unsigned long window_hidden_lead(unsigned long start);

// Which positions of a row are shown: [from, to), and whether the row line
// is printed at all. A row line without a byte of the window is not, unless
// it is the all-blank row that follows a caret inside the window (as at the
// end of an input, or between two carets for one byte).
struct row_span {
    int from;
    int to;
    bool shown;
};

// For a row whose positions [skip, len) hold the bytes from offset on.
row_span window_row(unsigned long offset, int skip, int len);

// How many whole rows from offset on show nothing: all of them once the
// window is passed, none without a window.
size_t window_hidden_rows(unsigned long offset);

// The row held after n bytes from offset start on went by without being
// shown: a full row is printed only when the next byte comes, so it holds
// the last 1 to 16 of them (none when n is 0), and its first position is at
// offset.
struct held_row {
    unsigned long offset;
    int len;
};
held_row row_after_hidden(unsigned long start, unsigned long n);

#endif
