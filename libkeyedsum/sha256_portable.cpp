// sha256_portable.cpp - the SHA-256 compression in portable C++.
//
// The message schedule of each block is expanded in full before its rounds,
// then the 64 rounds run on the eight working variables.  Compilers with the
// GCC vector extensions on little-endian hosts compute the schedule four words
// at a time, and across several blocks build the next block's schedule among
// the rounds of the one before; everything else gets the word-at-a-time
// schedule (forced with the CMake option KEYEDSUM_SCALAR_SCHEDULE, so that
// it is built and tested too).
#include "context.h"

#include <cstring>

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

} // namespace keyedsum_internal

namespace {

using std::size_t;
using std::uint32_t;
using std::uint64_t;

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

// The schedule of one block into kw (below, in one of two forms).
KEYEDSUM_FORCE_INLINE void expand_schedule(const unsigned char *data, uint32_t kw[64]);

KEYEDSUM_FORCE_INLINE void compress_one(uint32_t chain[8], const unsigned char *data) {
    alignas(16) uint32_t kw[64];
    expand_schedule(data, kw);
    compress_rounds(chain, kw);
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
// none.  Other compilers, big-endian hosts (where sigma1 below would find its
// rotations in the other lanes) and builds with KEYEDSUM_SCALAR_SCHEDULE get
// the word-at-a-time loop, which reads the words a byte at a time so that the
// host's byte order does not matter.
#if !KEYEDSUM_SCALAR_SCHEDULE && ((defined(__GNUC__) && __GNUC__ >= 12) || defined(__clang__)) &&  \
    defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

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

// count blocks, count at least 1.
KEYEDSUM_FORCE_INLINE void compress_blocks(uint32_t chain[8], const unsigned char *blocks,
                                           size_t count) {
    if (count == 1) {
        compress_one(chain, blocks);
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
}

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

KEYEDSUM_FORCE_INLINE void compress_blocks(uint32_t chain[8], const unsigned char *blocks,
                                           size_t count) {
    for (; count > 0; --count, blocks += 64)
        compress_one(chain, blocks);
}

#endif

} // namespace

// Aligned to a cache line, so that where its loops fall against the
// processor's fetch and decoded-instruction windows does not depend on the
// size of whatever the linker puts before it: a shift of 48 bytes cost 2 %
// of the throughput of long inputs.
#if defined(__GNUC__) || defined(__clang__)
#define KEYEDSUM_LINE_ALIGNED __attribute__((aligned(64)))
#else
#define KEYEDSUM_LINE_ALIGNED
#endif

KEYEDSUM_LINE_ALIGNED KEYEDSUM_CLEAR_REGISTERS void
keyedsum_internal::compress_portable(uint32_t chain[8], const unsigned char *blocks, size_t count) {
    if (count > 0) compress_blocks(chain, blocks, count);
}
