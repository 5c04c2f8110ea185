// context.h - layout of the digest context and the engine's internal entry
// points.  Private to the library and its tests and benchmarks: callers of the
// interface see only the opaque type from keyedsum.h.
#ifndef KEYEDSUM_CONTEXT_H
#define KEYEDSUM_CONTEXT_H

#include "keyedsum.h"

#include <cstddef>
#include <cstdint>

// Small helpers of the compressions that must be inlined for the rounds to
// keep their state in registers.
#if defined(__GNUC__) || defined(__clang__)
#define KEYEDSUM_FORCE_INLINE inline __attribute__((always_inline))
#else
#define KEYEDSUM_FORCE_INLINE inline
#endif

// On a compression: the call-clobbered registers it used are zeroed as it
// returns, so that the working variables and the schedule of a key block do
// not stay in them until a signal frame or a spill puts them on the stack.
// Where the compiler cannot, the registers are soon reused, and only the
// stack is wiped (digest.cpp).
#if defined(__has_attribute)
#if __has_attribute(zero_call_used_regs)
#define KEYEDSUM_CLEAR_REGISTERS __attribute__((zero_call_used_regs("used")))
#endif
#endif
#ifndef KEYEDSUM_CLEAR_REGISTERS
#define KEYEDSUM_CLEAR_REGISTERS
#endif

struct hmac_context {
    std::uint32_t live;          // live_context_mark from creation until release
    std::uint32_t chain[8];      // intermediate hash value H0..H7
    std::uint64_t blocks_done;   // 64-byte blocks compressed into chain
    int fill;                    // bytes waiting in block, 0 to 64
    unsigned is_final : 1;       // finalized: no more data is accepted
    unsigned is_keyed : 1;       // HMAC context; the engine never reads it
    unsigned outer_done : 1;     // HMAC outer hash already in block
    unsigned char block[64];     // partial block; the result once finalized
    unsigned char outer_pad[64]; // HMAC only: key block XOR 0x5c
};

namespace keyedsum_internal {

// What live holds while a context may be used. The release wipes it, and the
// allocator's own bookkeeping lands on it in freed memory, so a context used
// after its release is noticed unless its memory has been handed out again.
constexpr std::uint32_t live_context_mark = 0x6b73756d; // "ksum"

// The SHA-256 round constants K0..K63.
extern const std::uint32_t round_constants[64];

// Compresses count consecutive 64-byte blocks, at any alignment, into chain.
using compress_fn = void (*)(std::uint32_t chain[8], const unsigned char *blocks,
                             std::size_t count);

// The portable compression, always built (sha256_portable.cpp).
void compress_portable(std::uint32_t chain[8], const unsigned char *blocks, std::size_t count);

// The compression on the x86 SHA extensions (sha256_shani.cpp), built where
// KEYEDSUM_HAVE_SHANI is set; to be called only once compress_accelerated
// has returned it.
void compress_shani(std::uint32_t chain[8], const unsigned char *blocks, std::size_t count);

// The SHA-extension compression when it was built and this processor has the
// extensions, otherwise null.
compress_fn compress_accelerated();

#if KEYEDSUM_TESTING
// Makes every context use the portable compression (on) or the one chosen for
// this processor (off), so that tests, fuzzers and benchmarks can compare the
// two. Only in the library's test build.
void force_portable(bool on);

// The compression that contexts use now, as the choice above and
// force_portable leave it, so that a test can hold it against CPUID.
compress_fn compress_in_use();
#endif

} // namespace keyedsum_internal

#endif // KEYEDSUM_CONTEXT_H
