#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "names.h"

namespace {

constexpr size_t buffer_size = 1 << 16; // a few hundred writes for 64 MiB of dump

struct output_state {
    char buffer[buffer_size];
    size_t len;
    bool unbuffered; // see out_set_unbuffered
    bool failed;     // set just before the run ends; keeps logit's flush from writing
    FILE *stream;    // standard output unless set
};

output_state out;

FILE *stream() {
    return out.stream ? out.stream : stdout;
}

// The first write that fails ends the run at once: nothing after it could be
// shown, and reading on would only cost time, without end on an endless input
// or on a file that is being dumped into itself.
[[noreturn]] void write_failed() {
    const int err = errno;
    out.failed = true;
    out.len = 0;
    logit("error writing output: %s\n", strerror(err));
    exit(1);
}

// A stream with a buffer of its own (standard output on a terminal) may take
// the bytes and fail only when it passes them on, which fwrite does not
// always report: its error indicator does.
void put(const char *data, size_t n) {
    FILE *s = stream();
    if (fwrite(data, 1, n, s) != n || ferror(s)) write_failed();
}

void drain() {
    if (out.len == 0 || out.failed) return;
    put(out.buffer, out.len);
    out.len = 0;
}

} // namespace

char *out_reserve(size_t max) {
    if (buffer_size - out.len < max) drain();
    return out.buffer + out.len;
}

void out_commit(char *end) {
    out.len = static_cast<size_t>(end - out.buffer);
    if (out.unbuffered) drain();
}

void out_set_unbuffered(int flag) {
    drain();
    out.unbuffered = flag != 0;
}

void out_write(const char *data, size_t n) {
    if (buffer_size - out.len < n) {
        drain();
        if (n > buffer_size) {
            put(data, n);
            return;
        }
    }
    memcpy(out.buffer + out.len, data, n);
    out.len += n;
    if (out.unbuffered) drain();
}

void out_putc(int c) {
    char *p = out_reserve(1);
    *p++ = static_cast<char>(c);
    out_commit(p);
}

void out_puts(const char *s) {
    out_write(s, strlen(s));
}

int out_flush() {
    drain();
    if (out.failed) return -1;
    FILE *s = stream();
    if (fflush(s) != 0 || ferror(s)) write_failed();
    return 0;
}

namespace {

void put_stderr(const char *bytes, size_t n) {
    fwrite(bytes, 1, n, stderr);
}

// The one writer of diagnostics; name, when not null, after before.
void vlogit(const char *before, const char *name, const char *format, va_list ap) {
    int saved = errno;
    out_flush();
    fputs("parenscan: ", stderr);
    if (name) {
        fputs(before, stderr);
        if (name_needs_escape(name))
            put_escaped_name(name, put_stderr);
        else
            fputs(name, stderr);
    }
    vfprintf(stderr, format, ap);
    putc('\n', stderr);
    errno = saved;
}

} // namespace

void logit(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vlogit(nullptr, nullptr, format, ap);
    va_end(ap);
}

void logit_name(const char *before, const char *name, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vlogit(before, name, format, ap);
    va_end(ap);
}

void out_set_stream(FILE *s) {
    drain();
    out.stream = s;
}

void out_reset() {
    out.len = 0;
    out.failed = false;
    out.unbuffered = false;
}
