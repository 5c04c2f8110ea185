// Linked into a test build of keyedsum with --wrap on the digest interface:
// it passes every call through and, as KEYEDSUM_FAULT asks, breaks one of
// them, so that the self-test and the driver can be shown to catch a faulty
// engine without any hook in the product code.  Mappings, reads of files and
// thread starts are wrapped the same way.
//
//   flip R B      the Rth finalization returns its result with byte B altered
//   length R L    the Rth finalization reports L as the result length
//   nullfinal R   the Rth finalization fails as if out of memory
//   nullnew R     the Rth creation fails as if out of memory
//   padkey        keys longer than a block are cut to 64 bytes, not hashed
//   threadfail R  the Rth thread start fails as if no thread could be had
//   shrink M K    right after the Mth mapping of a file, the file is cut to K
//                 bytes past the start of that window, as if another process
//                 truncated it while keyedsum reads it
//   cutread R S   right after the Rth read() of a file named "shrinking" that
//                 gave bytes, its size is set to S bytes: cut short, or grown
//                 with zeros, while keyedsum reads it (by any thread)
//
// When KEYEDSUM_FAULT_LOG names a file, the counts of created and released
// contexts and the most alive at once are written there at exit.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "keyedsum.h"

extern "C" {
hmac_context *__real__ruvo_keyedsum_new(const void *key, size_t keylen);
const void *__real__ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen);
void __real__ruvo_keyedsum_release(hmac_context *ctx);
hmac_context *__wrap__ruvo_keyedsum_new(const void *key, size_t keylen);
const void *__wrap__ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen);
void __wrap__ruvo_keyedsum_release(hmac_context *ctx);
void *__real_mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
void *__wrap_mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
ssize_t __real_read(int fd, void *buf, size_t count);
ssize_t __wrap_read(int fd, void *buf, size_t count);
int __real_pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                          void *arg);
int __wrap_pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                          void *arg);
}

namespace {

char kind[16];
int arg1 = 0;
int arg2 = 0;
// Atomic: with --jobs the interface is called from several threads.
std::atomic<int> news{0};
std::atomic<int> finals{0};
std::atomic<int> created{0};
std::atomic<int> released{0};
std::atomic<int> peak{0};
std::atomic<int> maps{0};
std::atomic<int> reads{0};
std::atomic<int> thread_starts{0};
unsigned char altered[32];

void write_log() {
    const char *path = getenv("KEYEDSUM_FAULT_LOG");
    if (!path) return;
    if (FILE *f = fopen(path, "w")) {
        fprintf(f, "created %d released %d peak %d\n", created.load(), released.load(),
                peak.load());
        fclose(f);
    }
}

__attribute__((constructor)) void read_fault() {
    if (const char *fault = getenv("KEYEDSUM_FAULT"))
        sscanf(fault, "%15s %d %d", kind, &arg1, &arg2);
    atexit(write_log);
}

bool is(const char *name) {
    return strcmp(kind, name) == 0;
}

// The calling thread's own descriptor: a worker of --jobs may have a table
// of descriptors of its own.
void fd_path(char *path, std::size_t size, int fd) {
    snprintf(path, size, "/proc/thread-self/fd/%d", fd);
}

bool names_shrinking(int fd) {
    char path[64], target[4096];
    fd_path(path, sizeof path, fd);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    const char *slash = strrchr(target, '/');
    return slash && strcmp(slash + 1, "shrinking") == 0;
}

void set_size(int fd, off_t size) {
    char path[64];
    fd_path(path, sizeof path, fd);
    const int out = open(path, O_WRONLY);
    if (out < 0) return perror("open");
    if (ftruncate(out, size) != 0) perror("ftruncate");
    close(out);
}

} // namespace

hmac_context *__wrap__ruvo_keyedsum_new(const void *key, size_t keylen) {
    if (is("nullnew") && ++news == arg1) {
        errno = ENOMEM;
        return nullptr;
    }
    if (is("padkey") && key && keylen > 64) keylen = 64;
    hmac_context *ctx = __real__ruvo_keyedsum_new(key, keylen);
    if (ctx) {
        const int alive = ++created - released.load();
        int seen = peak.load();
        while (alive > seen && !peak.compare_exchange_weak(seen, alive)) {
        }
    }
    return ctx;
}

const void *__wrap__ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen) {
    const bool hit = ++finals == arg1;
    if (is("nullfinal") && hit) {
        errno = ENOMEM;
        return nullptr;
    }
    const void *result = __real__ruvo_keyedsum_finalize(ctx, r_dlen);
    if (!result || !hit) return result;
    if (is("flip")) {
        memcpy(altered, result, sizeof altered);
        altered[arg2 % 32] ^= 0x01;
        return altered;
    }
    if (is("length") && r_dlen) *r_dlen = static_cast<size_t>(arg2);
    return result;
}

void __wrap__ruvo_keyedsum_release(hmac_context *ctx) {
    if (ctx) ++released;
    __real__ruvo_keyedsum_release(ctx);
}

void *__wrap_mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
    void *p = __real_mmap(addr, length, prot, flags, fd, offset);
    if (is("shrink") && p != MAP_FAILED && fd >= 0 && ++maps == arg1) set_size(fd, offset + arg2);
    return p;
}

ssize_t __wrap_read(int fd, void *buf, size_t count) {
    const ssize_t got = __real_read(fd, buf, count);
    if (is("cutread") && got > 0 && names_shrinking(fd) && ++reads == arg1) set_size(fd, arg2);
    return got;
}

int __wrap_pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                          void *arg) {
    if (is("threadfail") && ++thread_starts == arg1) return EAGAIN;
    return __real_pthread_create(thread, attr, start, arg);
}
