#include "output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "source.h"

using output_buffer::buffer;
using output_buffer::len;
using output_buffer::size;
using output_buffer::unbuffered;

namespace {

FILE *outstream;
bool failed; // set just before the run ends; keeps logit's flush from writing

FILE *stream() {
    return outstream ? outstream : stdout;
}

// The first write that fails ends the run at once: nothing after it could be
// shown, and reading on would only cost time, without end on an endless input
// or on a file that is being dumped into itself.
[[noreturn]] void write_failed() {
    const int err = errno;
    failed = true;
    len = 0;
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

} // namespace

void output_buffer::drain() {
    if (len == 0 || failed) return;
    put(buffer, len);
    len = 0;
}

void out_set_unbuffered(int flag) {
    output_buffer::drain();
    unbuffered = flag != 0;
}

void out_write(const char *data, size_t n) {
    if (size - len < n) {
        output_buffer::drain();
        if (n > size) {
            put(data, n);
            return;
        }
    }
    memcpy(buffer + len, data, n);
    len += n;
    if (unbuffered) output_buffer::drain();
}

void out_puts(const char *s) {
    out_write(s, strlen(s));
}

int out_flush() {
    output_buffer::drain();
    if (failed) return -1;
    FILE *s = stream();
    if (fflush(s) != 0 || ferror(s)) write_failed();
    return 0;
}

void out_set_stream(FILE *s) {
    output_buffer::drain();
    outstream = s;
}

void out_reset() {
    len = 0;
    failed = false;
    unbuffered = false;
}
