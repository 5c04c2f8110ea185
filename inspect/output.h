// Buffered standard output of parenscan.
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

// Appends len bytes to the buffer, passing it on to the stream when full.
void out_write(const char *data, size_t len);

// Room for up to max bytes (at most 4096) at the end of the buffer, for a
// line built in place; out_commit(end) then keeps the bytes up to end.
// Inline, with the buffer itself, because every row and caret line uses
// them.
namespace output_buffer {
constexpr size_t size = 1 << 16; // a few hundred writes for 64 MiB of dump
inline char buffer[size];
inline size_t len;
inline bool unbuffered; // see out_set_unbuffered
void drain();
} // namespace output_buffer

inline char *out_reserve(size_t max) {
    using namespace output_buffer;
    if (size - len < max) drain();
    return buffer + len;
}

inline void out_commit(char *end) {
    using namespace output_buffer;
    len = static_cast<size_t>(end - buffer);
    if (unbuffered) drain();
}

// Appends one byte.
inline void out_putc(int c) {
    char *p = out_reserve(1);
    *p++ = static_cast<char>(c);
    out_commit(p);
}

// Appends a zero-terminated string.
void out_puts(const char *s);

// Hands everything buffered to the stream and flushes the stream, so that a
// diagnostic written afterwards to standard error follows it on a terminal.
// Returns 0; only the diagnostic of a failed write, written as the run ends,
// sees -1 here.
int out_flush();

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
