// The window of --skip and --length: of the whole dump, only the bytes at
// the offsets [begin, end) are shown, and the reports and token characters
// that belong to them. The scan itself still reads from the start, so that
// its state at the window is right.
#ifndef PARENSCAN_WINDOW_H
#define PARENSCAN_WINDOW_H

// Shows only the offsets [begin, end) from now on.
void window_set(unsigned long begin, unsigned long end);

// No window any more, as at program start: for runs in one process.
void window_clear();

// Whether a window is set, and its offsets.
bool window_on();
unsigned long window_begin();
unsigned long window_end();

// Whether the byte at offset is shown: always, when no window is set.
bool window_holds(unsigned long offset);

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

#endif
