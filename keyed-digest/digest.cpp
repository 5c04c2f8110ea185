// digest.cpp - SHA-256 engine, HMAC-SHA-256 and the exported digest interface.
//
// The engine keeps one record per computation (context.h).  Whole 64-byte
// blocks of the caller's data are compressed where they lie; only the bytes
// of a partial block pass through the record.  The compression itself is
// either the portable one below or the SHA-extension one (sha256_shani.cpp),
// chosen once per process from what the processor offers.
#include "context.h"
#include "keyedsum.h"
#include "wipe.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if KEYEDSUM_HAVE_SHANI
#include <cpuid.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KEYEDSUM_FORCE_INLINE inline __attribute__((always_inline))
#define KEYEDSUM_COLD __attribute__((cold, noinline))
#else
#define KEYEDSUM_FORCE_INLINE inline
#define KEYEDSUM_COLD
#endif

namespace keyedsum_internal {

constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

#if KEYEDSUM_HAVE_SHANI
void compress_shani(std::uint32_t chain[8], const unsigned char *blocks, std::size_t count);
#endif

} // namespace keyedsum_internal

namespace {

using std::size_t;
using std::uint32_t;
using std::uint64_t;

constexpr uint32_t initial_chain[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t digest_size = 32;
constexpr size_t file_buffer_size = 32768;

KEYEDSUM_FORCE_INLINE uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}
KEYEDSUM_FORCE_INLINE uint32_t big_sigma0(uint32_t x) {
    return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22);
}
KEYEDSUM_FORCE_INLINE uint32_t big_sigma1(uint32_t x) {
    return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25);
}
KEYEDSUM_FORCE_INLINE uint32_t ch(uint32_t e, uint32_t f, uint32_t g) {
    return g ^ (e & (f ^ g));
}
KEYEDSUM_FORCE_INLINE uint32_t maj(uint32_t a, uint32_t b, uint32_t c) {
    return (a & b) | (c & (a | b));
}

KEYEDSUM_FORCE_INLINE void store_be32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The message schedule of one block, expanded in full before its rounds as
// kw[t] = K[t] + W[t]: the part of a round's sum that does not depend on the
// working variables, added up ahead of time.  The data needs no alignment.
//
// With the GCC/Clang vector extensions the schedule is computed four words at
// a time in a 16-word window, as four vectors that never go through memory
// (a load that straddles two earlier stores waits for both to retire, which
// costs more than the expansion itself).  The compilers turn these into plain
// vector instructions of whatever the target has, or scalar code where it has
// none.  Other compilers, and big-endian hosts (where sigma1 below would find
// its rotations in the other lanes), get the word-at-a-time loop, which reads
// the words a byte at a time so that the host's byte order does not matter.
#if ((defined(__GNUC__) && __GNUC__ >= 12) || defined(__clang__)) && defined(__BYTE_ORDER__) &&    \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

typedef uint16_t v8u16 __attribute__((vector_size(16)));
typedef uint32_t v4u32 __attribute__((vector_size(16)));
typedef uint64_t v2u64 __attribute__((vector_size(16)));

// Four big-endian words from 16 bytes at any alignment.  On a little-endian
// host the copy leaves each word byte-reversed: swapping the bytes of each
// 16-bit half, then the two halves, puts them right without a byte shuffle,
// which the x86-64 baseline lacks.
KEYEDSUM_FORCE_INLINE v4u32 load_be_v4(const unsigned char *p) {
    v8u16 y;
    std::memcpy(&y, p, sizeof y);
    y = y << 8 | y >> 8;
    return reinterpret_cast<v4u32>(__builtin_shufflevector(y, y, 1, 0, 3, 2, 5, 4, 7, 6));
}

KEYEDSUM_FORCE_INLINE v4u32 load_v4(const uint32_t *p) {
    v4u32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

KEYEDSUM_FORCE_INLINE void store_v4(uint32_t *p, v4u32 v) {
    std::memcpy(p, &v, sizeof v);
}

KEYEDSUM_FORCE_INLINE v4u32 small_sigma0_v4(v4u32 x) {
    return (x >> 7 | x << 25) ^ (x >> 18 | x << 14) ^ (x >> 3);
}

// sigma1 of x[i] and x[j] in lanes 0 and 2.  Each word is doubled into a
// 64-bit lane, where a right shift leaves its rotation in the low half, which
// is the lower-numbered 32-bit lane on a little-endian host.
KEYEDSUM_FORCE_INLINE v4u32 small_sigma1_pair(v4u32 x2) {
    const v2u64 d = reinterpret_cast<v2u64>(x2);
    return reinterpret_cast<v4u32>(d >> 17 ^ d >> 19) ^ x2 >> 10;
}

// A schedule is built in steps so that the multi-block loop can spread the
// next block's among the current block's rounds.  window holds W[t-16..t-1]
// as four vectors and, fifth, sigma0 of the first.  schedule_start takes the
// block's sixteen words; each schedule_step then finishes the four words from
// t on.
KEYEDSUM_FORCE_INLINE void schedule_start(const unsigned char *data, uint32_t kw[64],
                                          v4u32 window[5]) {
    const uint32_t *k = keyedsum_internal::round_constants;
    for (int i = 0; i < 4; ++i) {
        window[i] = load_be_v4(data + 16 * i);
        store_v4(kw + 4 * i, window[i] + load_v4(k + 4 * i));
    }
    window[4] = small_sigma0_v4(window[0]);
}

KEYEDSUM_FORCE_INLINE void schedule_step(v4u32 window[5], uint32_t kw[64], int t) {
    const v4u32 x0 = window[0], x1 = window[1], x2 = window[2], x3 = window[3];
    const v4u32 zero = {0, 0, 0, 0};
    // sigma0(W[t-15..t-12]) + W[t-7..t-4]: the sums of lanes that are one
    // word apart, moved into place with one shuffle instead of two.
    const v4u32 sg1 = small_sigma0_v4(x1);
    v4u32 s = x0 + __builtin_shufflevector(window[4] + x2, sg1 + x3, 1, 2, 3, 4);
    // W[t] and W[t+1] take sigma1 of W[t-2] and W[t-1]; W[t+2] and W[t+3]
    // take it of the two words just finished.
    const v4u32 lo = small_sigma1_pair(__builtin_shufflevector(x3, x3, 2, 2, 3, 3));
    s += __builtin_shufflevector(lo, zero, 0, 2, 4, 4);
    const v4u32 hi = small_sigma1_pair(__builtin_shufflevector(s, s, 0, 0, 1, 1));
    s += __builtin_shufflevector(zero, hi, 0, 0, 4, 6);
    store_v4(kw + t, s + load_v4(keyedsum_internal::round_constants + t));
    window[0] = x1;
    window[1] = x2;
    window[2] = x3;
    window[3] = s;
    window[4] = sg1;
}

KEYEDSUM_FORCE_INLINE void expand_schedule(const unsigned char *data, uint32_t kw[64]) {
    v4u32 window[5];
    schedule_start(data, kw, window);
    for (int t = 16; t < 64; t += 4)
        schedule_step(window, kw, t);
}

// compress_portable may then interleave one block's schedule with the rounds
// of the block before.
#define KEYEDSUM_STEPPED_SCHEDULE 1

#else

KEYEDSUM_FORCE_INLINE uint32_t load_be32(const unsigned char *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

KEYEDSUM_FORCE_INLINE uint32_t small_sigma0(uint32_t x) {
    return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
}
KEYEDSUM_FORCE_INLINE uint32_t small_sigma1(uint32_t x) {
    return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10);
}

KEYEDSUM_FORCE_INLINE void expand_schedule(const unsigned char *data, uint32_t kw[64]) {
    const uint32_t *k = keyedsum_internal::round_constants;
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = load_be32(data + 4 * t);
    for (int t = 16; t < 64; ++t)
        w[t] = small_sigma1(w[t - 2]) + w[t - 7] + small_sigma0(w[t - 15]) + w[t - 16];
    for (int t = 0; t < 64; ++t)
        kw[t] = k[t] + w[t];
}

#endif

// One round.  Instead of shifting all eight working variables along, the
// caller rotates the names it passes: the variable that would become the new
// a is the one that held h, and the new e is d.
KEYEDSUM_FORCE_INLINE void sha_round(uint32_t a, uint32_t b, uint32_t c, uint32_t &d, uint32_t e,
                                     uint32_t f, uint32_t g, uint32_t &h, uint32_t kw) {
    // h + K + W does not depend on the previous round's e, so it is summed
    // first and off the critical path.
    const uint32_t t1 = (h + kw) + ch(e, f, g) + big_sigma1(e);
    const uint32_t t2 = big_sigma0(a) + maj(a, b, c);
    d += t1;
    h = t1 + t2;
}

// Eight rounds starting at t bring the names back to where they started.
KEYEDSUM_FORCE_INLINE void eight_rounds(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d,
                                        uint32_t &e, uint32_t &f, uint32_t &g, uint32_t &h,
                                        const uint32_t *kw, int t) {
    sha_round(a, b, c, d, e, f, g, h, kw[t + 0]);
    sha_round(h, a, b, c, d, e, f, g, kw[t + 1]);
    sha_round(g, h, a, b, c, d, e, f, kw[t + 2]);
    sha_round(f, g, h, a, b, c, d, e, kw[t + 3]);
    sha_round(e, f, g, h, a, b, c, d, kw[t + 4]);
    sha_round(d, e, f, g, h, a, b, c, kw[t + 5]);
    sha_round(c, d, e, f, g, h, a, b, kw[t + 6]);
    sha_round(b, c, d, e, f, g, h, a, kw[t + 7]);
}

KEYEDSUM_FORCE_INLINE void add_to_chain(uint32_t chain[8], uint32_t a, uint32_t b, uint32_t c,
                                        uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                                        uint32_t h) {
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
    chain[4] += e;
    chain[5] += f;
    chain[6] += g;
    chain[7] += h;
}

// The 64 rounds of one block whose schedule is complete in kw.
KEYEDSUM_FORCE_INLINE void compress_rounds(uint32_t chain[8], const uint32_t kw[64]) {
    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    uint32_t e = chain[4], f = chain[5], g = chain[6], h = chain[7];
    for (int t = 0; t < 64; t += 8)
        eight_rounds(a, b, c, d, e, f, g, h, kw, t);
    add_to_chain(chain, a, b, c, d, e, f, g, h);
}

KEYEDSUM_FORCE_INLINE void compress_one(uint32_t chain[8], const unsigned char *data) {
    alignas(16) uint32_t kw[64];
    expand_schedule(data, kw);
    compress_rounds(chain, kw);
}

keyedsum_internal::compress_fn pick_compress() {
    if (keyedsum_internal::compress_fn fast = keyedsum_internal::compress_accelerated())
        return fast;
    return keyedsum_internal::compress_portable;
}

// Both are atomic because separate contexts may be used from separate
// threads.  The choice is made on first use rather than by a function-local
// static so that the library needs nothing from the C++ runtime and links
// into C programs.
std::atomic<bool> portable_forced{false};
std::atomic<keyedsum_internal::compress_fn> chosen_compress{nullptr};

keyedsum_internal::compress_fn current_compress() {
    if (portable_forced.load(std::memory_order_relaxed))
        return keyedsum_internal::compress_portable;
    keyedsum_internal::compress_fn f = chosen_compress.load(std::memory_order_relaxed);
    if (!f) {
        // Asked once; a second thread racing here stores the same answer.
        f = pick_compress();
        chosen_compress.store(f, std::memory_order_relaxed);
    }
    return f;
}

// The compression of one block, touching nothing in the context but chain.
void transform(hmac_context *ctx, const unsigned char *data) {
    current_compress()(ctx->chain, data, 1);
}

// Compresses block when it is full: the flush that steps 2 of update and
// finalize perform.
void flush(hmac_context *ctx) {
    if (ctx->fill == 64) {
        transform(ctx, ctx->block);
        ctx->fill = 0;
        ++ctx->blocks_done;
    }
}

void finalize(hmac_context *ctx) {
    if (ctx->is_final) return;
    flush(ctx);

    // 64 bits of length cover every message below 2^61 bytes.
    const uint64_t bits = 8 * (64 * ctx->blocks_done + static_cast<uint64_t>(ctx->fill));

    const int before = ctx->fill;
    ctx->block[ctx->fill++] = 0x80;
    if (before < 56) {
        std::memset(ctx->block + ctx->fill, 0, static_cast<size_t>(56 - ctx->fill));
        ctx->fill = 56;
    } else {
        // No room for the length: pad this block out and start another.
        std::memset(ctx->block + ctx->fill, 0, static_cast<size_t>(64 - ctx->fill));
        ctx->fill = 64;
        flush(ctx);
        std::memset(ctx->block, 0, 56);
    }
    for (int i = 0; i < 8; ++i)
        ctx->block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    transform(ctx, ctx->block);

    for (int i = 0; i < 8; ++i)
        store_be32(ctx->block + 4 * i, ctx->chain[i]);
    ctx->is_final = 1;
}

// free() that leaves errno alone, for cleanup on failure paths whose caller
// reports the error number of the call that failed.  The copy is volatile
// because compilers assume free() keeps errno and would drop the restore, yet
// not every C library's free() does.
void free_keep_errno(void *p) {
    const volatile int saved = errno;
    std::free(p);
    errno = saved;
}

// A context that is not live: released, or never made by _ruvo_keyedsum_new.
// Going on would compute a wrong result or corrupt the heap (a second release
// would wipe what lets the C library see a double free), so the process ends.
[[noreturn]] KEYEDSUM_COLD void bad_context(const char *function) {
    std::fprintf(stderr, "%s: invalid or released context\n", function);
    std::abort();
}

KEYEDSUM_FORCE_INLINE void check_live(const hmac_context *ctx, const char *function) {
    if (ctx->live != keyedsum_internal::live_context_mark) [[unlikely]]
        bad_context(function);
}

} // namespace

namespace keyedsum_internal {

void compress_portable(std::uint32_t chain[8], const unsigned char *blocks, std::size_t count) {
#if KEYEDSUM_STEPPED_SCHEDULE
    if (count <= 1) {
        if (count == 1) compress_one(chain, blocks);
        return;
    }
    // The rounds keep the scalar ALUs busy and the schedule runs on the
    // vector units, yet done in full before each block's rounds it adds its
    // whole dependency chain: the processor's window is too small to reach
    // the next block's schedule from this block's rounds.  So the next
    // block's schedule is built in its own buffer in pieces between this
    // block's groups of eight rounds, and is complete before its round 0.
    alignas(16) uint32_t kw_buffers[2][64];
    uint32_t *kw = kw_buffers[0];
    uint32_t *next_kw = kw_buffers[1];
    expand_schedule(blocks, kw);
    for (; count > 1; --count, blocks += 64) {
        uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
        uint32_t e = chain[4], f = chain[5], g = chain[6], h = chain[7];
        v4u32 window[5];
        eight_rounds(a, b, c, d, e, f, g, h, kw, 0);
        schedule_start(blocks + 64, next_kw, window);
        for (int t = 8; t < 56; t += 8) {
            eight_rounds(a, b, c, d, e, f, g, h, kw, t);
            schedule_step(window, next_kw, t + 8);
            schedule_step(window, next_kw, t + 12);
        }
        eight_rounds(a, b, c, d, e, f, g, h, kw, 56);
        add_to_chain(chain, a, b, c, d, e, f, g, h);
        uint32_t *done = kw;
        kw = next_kw;
        next_kw = done;
    }
    compress_rounds(chain, kw);
#else
    for (; count > 0; --count, blocks += 64)
        compress_one(chain, blocks);
#endif
}

compress_fn compress_accelerated() {
#if KEYEDSUM_HAVE_SHANI
    // CPUID leaf 1: SSSE3 (ECX bit 9) and SSE4.1 (ECX bit 19); leaf 7: the SHA
    // extensions (EBX bit 29).
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return nullptr;
    if (!(ecx & (1u << 9)) || !(ecx & (1u << 19))) return nullptr;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return nullptr;
    if (!(ebx & (1u << 29))) return nullptr;
    return compress_shani;
#else
    return nullptr;
#endif
}

void force_portable(bool on) {
    portable_forced = on;
}

} // namespace keyedsum_internal

extern "C" {

KEYEDSUM_API void _ruvo_keyedsum_update(hmac_context *ctx, const void *data, size_t length) {
    check_live(ctx, "_ruvo_keyedsum_update");
    if (ctx->is_final) return;
    flush(ctx);
    if (!data) return;

    auto p = static_cast<const unsigned char *>(data);
    if (ctx->fill != 0) {
        size_t take = 64 - static_cast<size_t>(ctx->fill);
        if (take > length) take = length;
        std::memcpy(ctx->block + ctx->fill, p, take);
        ctx->fill += static_cast<int>(take);
        p += take;
        length -= take;
        flush(ctx);
        if (length == 0) return;
    }

    // Whole blocks go straight from the caller's data, all in one call so
    // that the compression can keep its state in registers between blocks.
    if (length >= 64) {
        const size_t count = length / 64;
        current_compress()(ctx->chain, p, count);
        ctx->fill = 0;
        ctx->blocks_done += count;
        p += 64 * count;
        length -= 64 * count;
    }

    std::memcpy(ctx->block + ctx->fill, p, length);
    ctx->fill += static_cast<int>(length);
}

KEYEDSUM_API hmac_context *_ruvo_keyedsum_new(const void *key, size_t keylen) {
    auto ctx = static_cast<hmac_context *>(std::malloc(sizeof(hmac_context)));
    if (!ctx) return nullptr;
    ctx->live = keyedsum_internal::live_context_mark;
    std::memcpy(ctx->chain, initial_chain, sizeof ctx->chain);
    ctx->blocks_done = 0;
    ctx->fill = 0;
    ctx->is_final = 0;
    ctx->is_keyed = 0;
    ctx->outer_done = 0;
    if (!key) return ctx;

    unsigned char inner[64];
    std::memset(inner, 0, sizeof inner);
    std::memset(ctx->outer_pad, 0, sizeof ctx->outer_pad);
    if (keylen > 64) {
        hmac_context *keyhash = _ruvo_keyedsum_new(nullptr, 0);
        if (!keyhash) {
            _ruvo_keyedsum_release(ctx);
            return nullptr;
        }
        _ruvo_keyedsum_update(keyhash, key, keylen);
        finalize(keyhash);
        std::memcpy(inner, keyhash->block, digest_size);
        std::memcpy(ctx->outer_pad, keyhash->block, digest_size);
        _ruvo_keyedsum_release(keyhash);
    } else {
        std::memcpy(inner, key, keylen);
        std::memcpy(ctx->outer_pad, key, keylen);
    }
    for (int i = 0; i < 64; ++i) {
        inner[i] ^= 0x36;
        ctx->outer_pad[i] ^= 0x5c;
    }
    ctx->is_keyed = 1;
    _ruvo_keyedsum_update(ctx, inner, sizeof inner);
    wipe(inner, sizeof inner);
    return ctx;
}

KEYEDSUM_API const void *_ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen) {
    check_live(ctx, "_ruvo_keyedsum_finalize");
    finalize(ctx);
    // The outer hash runs once: a second call must not hash the result again,
    // while a retry after a failed allocation still has the inner hash here.
    if (ctx->is_keyed && !ctx->outer_done) {
        hmac_context *outer = _ruvo_keyedsum_new(nullptr, 0);
        if (!outer) return nullptr;
        _ruvo_keyedsum_update(outer, ctx->outer_pad, sizeof ctx->outer_pad);
        _ruvo_keyedsum_update(outer, ctx->block, digest_size);
        finalize(outer);
        std::memcpy(ctx->block, outer->block, digest_size);
        _ruvo_keyedsum_release(outer);
        ctx->outer_done = 1;
    }
    if (r_dlen) *r_dlen = digest_size;
    return ctx->block;
}

KEYEDSUM_API void _ruvo_keyedsum_release(hmac_context *ctx) {
    if (!ctx) return;
    check_live(ctx, "_ruvo_keyedsum_release");
    // The whole record goes, not just outer_pad: chain and block of a keyed
    // context, and the key digest in a temporary one, derive from the key.
    // The mark goes with it.
    wipe(ctx, sizeof(hmac_context));
    free_keep_errno(ctx);
}

KEYEDSUM_API int _ruvo_keyedsum_file(void *result, size_t resultsize, const char *filename,
                                     const void *key, size_t keylen) {
    std::FILE *fp = std::fopen(filename, "rb");
    if (!fp) return -1;

    // Each step runs only when the one before succeeded, and whatever was
    // made is undone in one place at the end.  On failure errno is the one
    // the failing call left, not whatever the cleanup happens to leave.
    int length = -1;
    hmac_context *ctx = _ruvo_keyedsum_new(key, keylen);
    auto buffer = ctx ? static_cast<unsigned char *>(std::malloc(file_buffer_size)) : nullptr;
    if (buffer) {
        size_t got;
        while ((got = std::fread(buffer, 1, file_buffer_size, fp)) > 0)
            _ruvo_keyedsum_update(ctx, buffer, got);
        size_t dlen = 0;
        const void *digest = std::ferror(fp) ? nullptr : _ruvo_keyedsum_finalize(ctx, &dlen);
        if (digest && dlen > resultsize) {
            errno = EINVAL;
        } else if (digest) {
            std::memcpy(result, digest, dlen);
            length = static_cast<int>(dlen);
        }
    }
    const int saved = errno;
    std::free(buffer);
    std::fclose(fp);
    _ruvo_keyedsum_release(ctx);
    errno = saved;
    return length;
}

} // extern "C"
