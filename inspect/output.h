// Buffered standard output of parenscan, and the diagnostics that have to
// come after what it holds.
//
// Every byte parenscan writes to standard output (rows, caret lines, token
// characters, the fixed texts) goes through this one buffer, so that the
// output reaches the stream in large writes and in the order it was produced.
// The first write that fails ends the run at once, with "error writing
// output" through logit and status 1: a dump that could not be written must
// not end in success, nor read on to the end of its input first.
#ifndef PARENSCAN_OUTPUT_H
#define PARENSCAN_OUTPUT_H

#include <cstddef>
#include <cstdio>

// Room for up to max bytes (at most 4096) at the end of the buffer, for a
// line built in place; out_commit(end) then keeps the bytes up to end.
char *out_reserve(size_t max);
void out_commit(char *end);

// Appends len bytes to the buffer, passing it on to the stream when full.
void out_write(const char *data, size_t len);

// Appends one byte.
void out_putc(int c);

// Appends a zero-terminated string.
void out_puts(const char *s);

// Hands everything buffered to the stream and flushes the stream, so that a
// diagnostic written afterwards to standard error follows it on a terminal.
// Returns 0; only the diagnostic of a failed write, written as the run ends,
// sees -1 here.
int out_flush();

// Writes "parenscan: ", the formatted text and a newline to standard error,
// after flushing standard output so that the message follows the rows that
// led to it. errno is left as it was.
void logit(const char *format, ...) __attribute__((format(printf, 1, 2)));

// As logit, for a message about an input: before, the input's name, then the
// formatted rest. A name that holds a control byte is written escaped (see
// names.h), so that it cannot forge or rewrite a line.
void logit_name(const char *before, const char *name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Sends the output to stream instead of standard output, after flushing what
// is buffered for the old stream. For tests and fuzzers that run the display
// in-process and capture what it writes (e.g. on an open_memstream stream).
void out_set_stream(FILE *stream);

// With a non-zero flag every write is handed to the stream at once, so that
// the stream's own buffering applies: on a terminal, each line shows as soon
// as it is complete instead of when the large buffer fills.
void out_set_unbuffered(int flag);

// Drops whatever is buffered; the stream stays as it is.
void out_reset();

#endif
