// Where keyedsum's messages go and how it ends.  Every diagnostic, warning
// and usage message passes through diagnostic(), and every exit through
// finish(), so that what must happen around them happens in one place.
#ifndef KEYEDSUM_REPORT_H
#define KEYEDSUM_REPORT_H

// The last path component of argv[0], or "?" when the argument vector is
// empty (possible with execve, though Linux always supplies an argv[0]).
const char *program_name(int argc, char *const argv[]);

// The name diagnostics begin with: the last component of argv[0], or "?".
void set_program_name(const char *name);
const char *program();

// A file name as messages show it.  A name that holds a control byte (one
// below 0x20, or 0x7f) could split a message, forge another or rewrite it on
// a terminal, so in such a name each of those bytes is written \n, \r, \t
// or \xHH, and each backslash \\; any other name is returned as it is, so
// that the messages about ordinary names do not change.  The text stays
// valid until the next call (only the main thread writes messages).
const char *shown_name(const char *name);

// Writes one message to standard error; the format holds its own newline.
__attribute__((format(printf, 1, 2))) void diagnostic(const char *format, ...);

// Wipes the key and ends the process.
[[noreturn]] void finish(int status);

// A diagnostic, then finish(status).
[[noreturn]] __attribute__((format(printf, 2, 3))) void die(int status, const char *format, ...);

// "PROGRAM: MESSAGE" and the line that points to --help; status 1.  The
// format holds no newline.
[[noreturn]] __attribute__((format(printf, 1, 2))) void usage_error(const char *format, ...);

// Run by finish() before it wipes the key, the last one registered first:
// the parts of the program that start threads stop them here, so that nothing runs or
// holds key material while the process ends.
void on_finish(void (*hook)());

// Another writer on standard error (the progress line) is taken down before
// each message and may come back after it; broken_pipe is told of a write to
// standard output that failed with EPIPE, before that failure is reported.
void set_stderr_guard(void (*before)(), void (*after)(), void (*broken_pipe)());

// Flushes standard output; a failure is a write error, which ends the run.
void flush_output();

// The one message for a write to standard output that failed, and the end
// of the run: with the error number of the write, or the one in errno.
[[noreturn]] void write_failed(int error);
[[noreturn]] void write_failed();

#endif
