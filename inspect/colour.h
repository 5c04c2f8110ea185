// The colour filter of the display (--color): the same rows and caret lines
// with SGR sequences in them, which take no columns, so that everything
// stays aligned. Bytes are coloured by class, as hexyl does; the byte under
// a caret is in reverse video on its row; an error's carets and its line are
// bold red; offsets and event names are dim.
#ifndef PARENSCAN_COLOUR_H
#define PARENSCAN_COLOUR_H

#include <cstddef>

// Room that a coloured row needs after its offset, and around a report text.
constexpr size_t max_colour_row = 512;
constexpr size_t max_colour_caret = 128;

// A row line's offset field, from its digits.
char *colour_offset(char *p, const char *digits, size_t n);

// A row line after its offset: positions [skip, len) of bytes are shown,
// the one at mark (if not -1) in reverse video.
char *colour_row(char *p, const unsigned char *bytes, int skip, int len, int mark);

// The caret line of an error under position n - 1, without a newline.
char *colour_error_caret(char *p, int n);

// "\n", the error line for message, "\n".
char *colour_error_text(char *p, const char *message, size_t len);

// The name of an event after its caret, and the newline.
char *colour_event_text(char *p, const char *name, size_t len);

#endif
