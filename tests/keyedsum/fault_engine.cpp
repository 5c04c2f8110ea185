// Linked into a test build of keyedsum with --wrap on the digest interface:
// it passes every call through and, as KEYEDSUM_FAULT asks, breaks one of
// them, so that the self-test and the driver can be shown to catch a faulty
// engine without any hook in the product code.
//
//   flip R B      the Rth finalization returns its result with byte B altered
//   length R L    the Rth finalization reports L as the result length
//   nullfinal R   the Rth finalization fails as if out of memory
//   nullnew R     the Rth creation fails as if out of memory
//   padkey        keys longer than a block are cut to 64 bytes, not hashed
//
// When KEYEDSUM_FAULT_LOG names a file, the counts of created and released
// contexts and the most alive at once are written there at exit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keyedsum.h"

extern "C" {
hmac_context *__real__ruvo_keyedsum_new(const void *key, size_t keylen);
const void *__real__ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen);
void __real__ruvo_keyedsum_release(hmac_context *ctx);
hmac_context *__wrap__ruvo_keyedsum_new(const void *key, size_t keylen);
const void *__wrap__ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen);
void __wrap__ruvo_keyedsum_release(hmac_context *ctx);
}

namespace {

char kind[16];
int arg1 = 0;
int arg2 = 0;
int news = 0;
int finals = 0;
int created = 0;
int released = 0;
int peak = 0;
unsigned char altered[32];

void write_log() {
    const char *path = getenv("KEYEDSUM_FAULT_LOG");
    if (!path) return;
    if (FILE *f = fopen(path, "w")) {
        fprintf(f, "created %d released %d peak %d\n", created, released, peak);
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

} // namespace

hmac_context *__wrap__ruvo_keyedsum_new(const void *key, size_t keylen) {
    ++news;
    if (is("nullnew") && news == arg1) {
        errno = ENOMEM;
        return nullptr;
    }
    if (is("padkey") && key && keylen > 64) keylen = 64;
    hmac_context *ctx = __real__ruvo_keyedsum_new(key, keylen);
    if (ctx && ++created - released > peak) peak = created - released;
    return ctx;
}

const void *__wrap__ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen) {
    ++finals;
    bool hit = finals == arg1;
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
