// A C++ program with a function wipe(void *, unsigned long) of its own,
// linked with the static library as any program may be.  The library's
// release must still wipe the record with the library's own code: were the
// two the same name, the linker would take the program's quietly and the
// key would stay in freed memory.
//
// The binary is linked with --wrap=malloc and --wrap=free, so the records the
// library allocates are seen as they are handed back: each must be all zero,
// for a short key and for a long one (which the library hashes in a record of
// its own).  Exit status 0 when they are and the
// program's wipe still serves the program, 1 otherwise.
#include "context.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" void *__real_malloc(std::size_t size);
extern "C" void __real_free(void *p);

int program_wipes = 0;

// The program's own function: it only counts, so that a call from the
// library would leave the key where the release frees it.
void wipe(void *p, unsigned long n);
void wipe(void *, unsigned long) {
    ++program_wipes;
}

namespace {

struct allocation {
    void *p;
    std::size_t size;
};

allocation live[16];
int live_count = 0;
int records_freed = 0;
int unwiped_records = 0;

} // namespace

extern "C" void *__wrap_malloc(std::size_t size) {
    void *p = __real_malloc(size);
    if (p && live_count < 16) live[live_count++] = {p, size};
    return p;
}

extern "C" void __wrap_free(void *p) {
    for (int i = 0; p && i < live_count; ++i) {
        if (live[i].p != p) continue;
        if (live[i].size == sizeof(hmac_context)) {
            ++records_freed;
            const auto *c = static_cast<const unsigned char *>(p);
            if (std::any_of(c, c + live[i].size, [](unsigned char b) { return b != 0; }))
                ++unwiped_records;
        }
        live[i] = live[--live_count];
        break;
    }
    __real_free(p);
}

int main() {
    unsigned char long_key[131];
    std::memset(long_key, 0xaa, sizeof long_key);
    const struct {
        const void *key;
        std::size_t keylen;
    } rows[] = {{"s3cret-Key-0123", 15}, {long_key, sizeof long_key}};
    int failures = 0;
    for (const auto &r : rows) {
        records_freed = unwiped_records = 0;
        hmac_context *ctx = _ruvo_keyedsum_new(r.key, r.keylen);
        std::size_t length = 0;
        if (!ctx) {
            std::fputs("wipe_name_clash: _ruvo_keyedsum_new failed\n", stderr);
            return 1;
        }
        _ruvo_keyedsum_update(ctx, "message", 7);
        if (!_ruvo_keyedsum_finalize(ctx, &length) || length != 32) {
            std::fputs("wipe_name_clash: _ruvo_keyedsum_finalize failed\n", stderr);
            return 1;
        }
        _ruvo_keyedsum_release(ctx);
        if (records_freed == 0 || unwiped_records != 0) {
            std::fprintf(stderr,
                         "wipe_name_clash: key of %zu bytes: %d of %d records freed unwiped\n",
                         r.keylen, unwiped_records, records_freed);
            ++failures;
        }
    }
    if (program_wipes != 0) {
        std::fprintf(stderr, "wipe_name_clash: the library called the program's wipe %d times\n",
                     program_wipes);
        ++failures;
    }
    const int before = program_wipes;
    unsigned char mine[8] = {1};
    wipe(mine, sizeof mine);
    if (program_wipes != before + 1) {
        std::fputs("wipe_name_clash: the program's own call missed its wipe\n", stderr);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
