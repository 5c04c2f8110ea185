#include "report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "key.h"

namespace {

const char *progname = "?";

void (*finish_hooks[4])();
int finish_hook_count = 0;

void nothing() {}
void (*guard_before)() = nothing;
void (*guard_after)() = nothing;
void (*guard_broken_pipe)() = nothing;

// How many bytes the byte c takes in a shown name, when the name is escaped.
std::size_t shown_length(unsigned char c) {
    if (c == '\n' || c == '\r' || c == '\t' || c == '\\') return 2;
    return c < 0x20 || c == 0x7f ? 4 : 1;
}

// Writes the escaped name to `to`, shown_length bytes and a zero byte.
void escape_name(const char *name, char *to) {
    constexpr char hexdigits[] = "0123456789abcdef";
    for (const char *p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const std::size_t n = shown_length(c);
        if (n == 1) {
            *to++ = static_cast<char>(c);
            continue;
        }
        *to++ = '\\';
        if (n == 4) {
            *to++ = 'x';
            *to++ = hexdigits[c >> 4];
            *to++ = hexdigits[c & 15];
            continue;
        }
        *to++ = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\\';
    }
    *to = '\0';
}

void write_error_message(int error) {
    if (error == EPIPE) guard_broken_pipe();
    guard_before();
    fprintf(stderr, "%s: error writing output: %s\n", progname, strerror(error));
    guard_after();
}

// The lines written so far go out before the message, so that a log that
// takes both streams holds them in order. If they cannot, that write failure
// came first and is what the run reports; a caller reporting a write failure
// itself thus ends with the same message.
void flush_before_message() {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        write_error_message(errno);
        finish(1);
    }
}

void vdiagnostic(const char *format, va_list ap) {
    flush_before_message();
    guard_before();
    vfprintf(stderr, format, ap);
    guard_after();
}

} // namespace

const char *program_name(int argc, char *const argv[]) {
    if (argc < 1 || !argv[0]) return "?";
    const char *slash = strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
}

void set_program_name(const char *name) {
    progname = name;
}

const char *program() {
    return progname;
}

const char *shown_name(const char *name) {
    bool control = false;
    std::size_t length = 0;
    for (const char *p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        control = control || c < 0x20 || c == 0x7f;
        length += shown_length(c);
    }
    if (!control) return name;
    // Most names fit the fixed room; a longer one is shown from the heap,
    // and without memory for it by a fixed text rather than cut short.
    static char room[4096];
    static char *large = nullptr;
    if (length < sizeof room) {
        escape_name(name, room);
        return room;
    }
    free(large);
    large = static_cast<char *>(malloc(length + 1));
    if (!large) return "(a long name with control characters)";
    escape_name(name, large);
    return large;
}

void diagnostic(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vdiagnostic(format, ap);
    va_end(ap);
}

void on_finish(void (*hook)()) {
    if (finish_hook_count < static_cast<int>(sizeof finish_hooks / sizeof *finish_hooks))
        finish_hooks[finish_hook_count++] = hook;
}

void set_stderr_guard(void (*before)(), void (*after)(), void (*broken_pipe)()) {
    guard_before = before;
    guard_after = after;
    guard_broken_pipe = broken_pipe;
}

void finish(int status) {
    // A hook may end in a message, and so in finish again: each runs once.
    while (finish_hook_count > 0)
        finish_hooks[--finish_hook_count]();
    wipe_key();
    exit(status);
}

void die(int status, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vdiagnostic(format, ap);
    va_end(ap);
    finish(status);
}

void usage_error(const char *format, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    // A message too long for the buffer (it names a file) is written in
    // pieces rather than cut short.
    if (n >= 0 && static_cast<size_t>(n) < sizeof message) {
        diagnostic("%s: %s\nTry '%s --help' for more information.\n", progname, message, progname);
    } else {
        diagnostic("%s: ", progname);
        va_start(ap, format);
        vdiagnostic(format, ap);
        va_end(ap);
        diagnostic("\nTry '%s --help' for more information.\n", progname);
    }
    finish(1);
}

// The write that failed may have been another thread's: its error is the
// one given, and the stream's error flag, which that write set, says
// nothing more.  What is still buffered goes out first, as far as it can.
void write_failed(int error) {
    fflush(stdout);
    write_error_message(error);
    finish(1);
}

void write_failed() {
    write_failed(errno);
}

// A write that fails may only show when the buffer is flushed, so success is
// not reported before standard output has been flushed without error.
void flush_output() {
    if (fflush(stdout) != 0 || ferror(stdout)) write_failed();
}
