#include "output.h"

#include <cerrno>
#include <cstring>

namespace {

// Large enough that writing 64 MiB of dump takes a few hundred calls.
constexpr size_t out_size = 1 << 16;

char outbuf[out_size];
size_t outlen;
FILE *outstream;
bool failed;
int failed_errno;
bool unbuffered;

FILE *stream() {
    return outstream ? outstream : stdout;
}

void note_failure() {
    if (!failed) {
        failed = true;
        failed_errno = errno;
    }
}

// Writes the buffer to the stream. After a failure the output is dropped:
// nothing more can be shown correctly, and the run ends in failure anyway.
void drain() {
    if (outlen == 0) return;
    if (!failed && fwrite(outbuf, 1, outlen, stream()) != outlen) note_failure();
    outlen = 0;
}

} // namespace

void out_set_unbuffered(int flag) {
    drain();
    unbuffered = flag != 0;
}

void out_write(const char *data, size_t len) {
    if (out_size - outlen < len) {
        drain();
        if (len > out_size) {
            if (!failed && fwrite(data, 1, len, stream()) != len) note_failure();
            return;
        }
    }
    memcpy(outbuf + outlen, data, len);
    outlen += len;
    if (unbuffered) drain();
}

char *out_reserve(size_t max) {
    if (out_size - outlen < max) drain();
    return outbuf + outlen;
}

void out_commit(char *end) {
    outlen = static_cast<size_t>(end - outbuf);
}

void out_putc(int c) {
    if (outlen == out_size) drain();
    outbuf[outlen++] = static_cast<char>(c);
    if (unbuffered) drain();
}

void out_puts(const char *s) {
    out_write(s, strlen(s));
}

int out_flush() {
    drain();
    if (!failed && (fflush(stream()) != 0 || ferror(stream()))) note_failure();
    if (failed) {
        errno = failed_errno;
        return -1;
    }
    return 0;
}

void out_set_stream(FILE *s) {
    drain();
    outstream = s;
}

void out_reset() {
    outlen = 0;
    failed = false;
    failed_errno = 0;
    unbuffered = false;
}
