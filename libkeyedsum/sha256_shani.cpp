// sha256_shani.cpp - SHA-256 compression on the x86 SHA extensions.
//
// Built only for x86-64 with GCC or Clang, and this file alone is compiled
// with -msha -msse4.1; digest.cpp calls it only after CPUID has confirmed the
// extensions.  The state stays in two registers in the order the instructions
// want (ABEF and CDGH) for all blocks of a call and is reordered only on entry
// and exit.  Each group of four rounds also advances the message schedule for
// a later group, so the schedule never waits on the rounds.
#include "context.h"

#include <immintrin.h>

namespace {

// Round constants Kt to Kt+3.
KEYEDSUM_FORCE_INLINE __m128i rk(int t) {
    return _mm_loadu_si128(
        reinterpret_cast<const __m128i *>(keyedsum_internal::round_constants + t));
}

// Four rounds: the constants for them are added to the message words, and
// each sha256rnds2 takes two of the sums from the low half.
KEYEDSUM_FORCE_INLINE void four_rounds(__m128i &abef, __m128i &cdgh, __m128i msg, __m128i k) {
    __m128i wk = _mm_add_epi32(msg, k);
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    wk = _mm_shuffle_epi32(wk, 0x0e);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

// Finishes the next four schedule words in next from the last eight.
KEYEDSUM_FORCE_INLINE void schedule(__m128i &next, __m128i prev, __m128i cur) {
    next = _mm_add_epi32(next, _mm_alignr_epi8(cur, prev, 4));
    next = _mm_sha256msg2_epu32(next, cur);
}

} // namespace

namespace keyedsum_internal {

KEYEDSUM_CLEAR_REGISTERS void compress_shani(std::uint32_t chain[8], const unsigned char *blocks,
                                             std::size_t count) {
    // Big-endian words from the bytes of each 32-bit lane.
    const __m128i byteswap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chain));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chain + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_in = abef;
        const __m128i cdgh_in = cdgh;
        const __m128i *in = reinterpret_cast<const __m128i *>(blocks);

        // Rounds 0-15: the message words themselves.
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), byteswap);
        four_rounds(abef, cdgh, w0, rk(0));
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteswap);
        four_rounds(abef, cdgh, w1, rk(4));
        w0 = _mm_sha256msg1_epu32(w0, w1);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteswap);
        four_rounds(abef, cdgh, w2, rk(8));
        w1 = _mm_sha256msg1_epu32(w1, w2);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteswap);
        four_rounds(abef, cdgh, w3, rk(12));
        schedule(w0, w2, w3);
        w2 = _mm_sha256msg1_epu32(w2, w3);

        // Rounds 16-51: each group uses the words finished by the one before.
        four_rounds(abef, cdgh, w0, rk(16));
        schedule(w1, w3, w0);
        w3 = _mm_sha256msg1_epu32(w3, w0);
        four_rounds(abef, cdgh, w1, rk(20));
        schedule(w2, w0, w1);
        w0 = _mm_sha256msg1_epu32(w0, w1);
        four_rounds(abef, cdgh, w2, rk(24));
        schedule(w3, w1, w2);
        w1 = _mm_sha256msg1_epu32(w1, w2);
        four_rounds(abef, cdgh, w3, rk(28));
        schedule(w0, w2, w3);
        w2 = _mm_sha256msg1_epu32(w2, w3);
        four_rounds(abef, cdgh, w0, rk(32));
        schedule(w1, w3, w0);
        w3 = _mm_sha256msg1_epu32(w3, w0);
        four_rounds(abef, cdgh, w1, rk(36));
        schedule(w2, w0, w1);
        w0 = _mm_sha256msg1_epu32(w0, w1);
        four_rounds(abef, cdgh, w2, rk(40));
        schedule(w3, w1, w2);
        w1 = _mm_sha256msg1_epu32(w1, w2);
        four_rounds(abef, cdgh, w3, rk(44));
        schedule(w0, w2, w3);
        w2 = _mm_sha256msg1_epu32(w2, w3);
        four_rounds(abef, cdgh, w0, rk(48));
        schedule(w1, w3, w0);
        w3 = _mm_sha256msg1_epu32(w3, w0);

        // Rounds 52-63: the last schedule words, then no more.
        four_rounds(abef, cdgh, w1, rk(52));
        schedule(w2, w0, w1);
        four_rounds(abef, cdgh, w2, rk(56));
        schedule(w3, w1, w2);
        four_rounds(abef, cdgh, w3, rk(60));

        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(chain), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(chain + 4), hgfe);
}

} // namespace keyedsum_internal
