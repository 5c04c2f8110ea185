#include "output.h"

#include <cerrno>
#include <cstring>

using output_buffer::buffer;
using output_buffer::len;
using output_buffer::size;
using output_buffer::unbuffered;

namespace {

FILE *outstream;
bool failed;
int failed_errno;

FILE *stream() {
    return outstream ? outstream : stdout;
}

void note_failure() {
    if (!failed) {
        failed = true;
        failed_errno = errno;
    }
}

} // namespace

// Writes the buffer to the stream. After a failure the output is dropped:
// nothing more can be shown correctly, and the run ends in failure anyway.
void output_buffer::drain() {
    if (len == 0) return;
    if (!failed && fwrite(buffer, 1, len, stream()) != len) note_failure();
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
            if (!failed && fwrite(data, 1, n, stream()) != n) note_failure();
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
    if (!failed && (fflush(stream()) != 0 || ferror(stream()))) note_failure();
    if (failed) {
        errno = failed_errno;
        return -1;
    }
    return 0;
}

void out_set_stream(FILE *s) {
    output_buffer::drain();
    outstream = s;
}

void out_reset() {
    len = 0;
    failed = false;
    failed_errno = 0;
    unbuffered = false;
}
