// Annotated hex dump: rows of 16 bytes with offset, hex columns and ASCII
// column, cut at a byte when a caret line has to point at it.
//
// The display knows nothing of the syntax: the scanner hands it the bytes it
// has read, in spans, with addrawdata, and asks for a caret under the latest
// of them with printerr or printctl. Output goes through output.h.
//
// Running it in-process (tests, fuzzers): point the output at a stream with
// out_set_stream, then call out_reset and display_reset before each run so
// that it starts like a fresh process; out_flush at the end pushes everything
// into the stream.
#ifndef PARENSCAN_DISPLAY_H
#define PARENSCAN_DISPLAY_H

#include <cstddef>

#include "layout.h"

// A report's text as the display copies it: the text and its newline in one
// fixed-size piece, so that a caret line needs no strlen and no copy of
// variable length. Made at compile time by report_text_of: a text that does
// not fit does not compile.
template <size_t size>
struct report_text {
    char text[size];
    int len; // of the text and its newline
};

using error_message = report_text<48>; // up to 47

// The end of an event's line under the latest byte at one position of its
// row: the closing bar of the row line, the caret line and the name, as one
// fixed-size piece.
struct event_line_end {
    char text[80];
    int len;
};

// An event's name (up to 15 characters: a copy of one 16-byte piece) and
// the end of its line under each position.
struct event_name {
    report_text<16> name;
    event_line_end ends[layout::row_bytes];
};

template <size_t size>
consteval report_text<size> report_text_of(const char *text) {
    report_text<size> r{};
    int n = 0;
    for (; text[n] != '\0'; ++n)
        r.text[n] = text[n];
    r.text[n] = '\n';
    r.len = n + 1;
    return r;
}

consteval event_name event_name_of(const char *name) {
    event_name e{};
    e.name = report_text_of<sizeof e.name.text>(name);
    for (int i = 0; i < layout::row_bytes; ++i) {
        event_line_end &end = e.ends[i];
        for (char &ch : end.text)
            ch = ' ';
        end.text[0] = '|';
        end.text[1] = '\n';
        // The caret line: blanks where the row has its offset and up to the
        // digits of position i, the caret, the rest of the cell.
        const int caret = 2 + layout::offset_digits + layout::digits(i);
        end.text[caret] = '^';
        int n = 2 + layout::offset_digits + layout::cell(i) + layout::cell_width;
        for (int k = 0; k < e.name.len; ++k)
            end.text[n++] = e.name.text[k];
        end.len = n;
    }
    return e;
}

consteval error_message error_message_of(const char *message) {
    return report_text_of<sizeof error_message::text>(message);
}

// Adds n bytes (n at least 1) to the dump, in order. The rows they fill are
// printed as the next byte comes, so the latest byte always stays in the
// current row, where a caret can still point at it.
void addrawdata(const unsigned char *bytes, size_t n);

// As addrawdata, writing each byte at once as well, before the row that
// shows it: the characters of a token.
void printtoken(const unsigned char *bytes, size_t n);

// Prints the row still held, if any, and empties it: the end of a stream.
void flushdatabuffer();

// Reports come with the bytes read since the last call (n of them at bytes,
// perhaps none) and point at the last of them, or at the latest byte when
// there are none: the row up to that byte is printed, then a caret line
// under it.

// An error, always shown: the caret line has a second caret under the
// byte's ASCII character, and the error line follows.
void printerr(const error_message &message, const unsigned char *bytes, size_t n);

// An event: the caret line ends in its name. The caller decides whether
// events are shown (with --verbose and without --advanced).
void printctl(const event_name &name, const unsigned char *bytes, size_t n);

// Two events in a row, as printctl(first, bytes, n) and then
// printctl(second, bytes + n, m) would print them, in one call: the begin
// and end of a short datum.
void printctl_pair(const event_name &first, const unsigned char *bytes, size_t n,
                   const event_name &second, size_t m);

// To be called once the settings (settings.h) are made: whether colour or a
// window stands between the scanner and the plain dump.
void display_filters_changed();

// The offset of the next byte to come, counted over the whole run.
unsigned long display_next_offset();

// The n bytes of a stream from offset start on were scanned without the
// display, because none of them is in the window: the row and the offsets
// stand as if they had been added and not shown. For the start of a stream.
void display_skipped(unsigned long start, unsigned long n);

// Back to the state at program start: empty row, nothing printed, the
// running offset at offset (0 at program start; tests pass a large one to
// see offsets wider than eight digits). The filters stay as they are.
void display_reset(unsigned long offset = 0);

#endif
