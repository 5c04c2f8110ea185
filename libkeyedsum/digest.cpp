// digest.cpp - SHA-256 engine, HMAC-SHA-256 and the exported digest interface.
//
// The engine keeps one record per computation (context.h).  Whole 64-byte
// blocks of the caller's data are compressed where they lie; only the bytes
// of a partial block pass through the record.  The compression itself is
// either the portable one (sha256_portable.cpp) or the SHA-extension one
// (sha256_shani.cpp), chosen once per process from what the processor
// offers.  Below, in this order: that choice, the buffering and padding, the
// HMAC construction, and the interface functions.
#include "context.h"
#include "keyedsum.h"
#include "registers.h"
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
#define KEYEDSUM_COLD __attribute__((cold, noinline))
#define KEYEDSUM_NOINLINE __attribute__((noinline))
#else
#define KEYEDSUM_COLD
#define KEYEDSUM_NOINLINE
#endif

namespace {

using std::size_t;
using std::uint32_t;
using std::uint64_t;

constexpr uint32_t initial_chain[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t digest_size = 32;
constexpr size_t file_buffer_size = 32768;

inline void store_be32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// ---------------------------------------------------------------- dispatch

keyedsum_internal::compress_fn pick_compress() {
    if (keyedsum_internal::compress_fn fast = keyedsum_internal::compress_accelerated())
        return fast;
    return keyedsum_internal::compress_portable;
}

// Atomic because separate contexts may be used from separate threads.  The
// choice is made on first use rather than by a function-local static so that
// the library needs nothing from the C++ runtime and links into C programs.
std::atomic<keyedsum_internal::compress_fn> chosen_compress{nullptr};

#if KEYEDSUM_TESTING
std::atomic<bool> portable_forced{false};
#endif

keyedsum_internal::compress_fn current_compress() {
#if KEYEDSUM_TESTING
    if (portable_forced.load(std::memory_order_relaxed))
        return keyedsum_internal::compress_portable;
#endif
    keyedsum_internal::compress_fn f = chosen_compress.load(std::memory_order_relaxed);
    if (!f) {
        // Asked once; a second thread racing here stores the same answer.
        f = pick_compress();
        chosen_compress.store(f, std::memory_order_relaxed);
    }
    return f;
}

// How deep below its caller's frame a compression may leave its schedule and
// working variables: a little more than the deepest frame GCC and Clang
// give either compression, which instrumentation makes several times as
// deep.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t compression_stack = 4096;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t compression_stack = 4096;
#else
constexpr size_t compression_stack = 1024;
#endif
#else
constexpr size_t compression_stack = 1024;
#endif

// Zeroes the stack below its caller's frame.  Called from the frame that
// called the compression, right after it, its area lies where the
// compression's frame was; the wipe cannot be dropped as a dead store.
KEYEDSUM_NOINLINE void wipe_compression_stack() {
    unsigned char area[compression_stack];
    keyedsum_internal::wipe(area, sizeof area);
}

// Every compression goes through here: whatever it computed from a key block,
// or from the data under a key, is gone from the stack when this returns.
// Once per call, not per block, so that long inputs barely pay for it.
void compress(uint32_t chain[8], const unsigned char *blocks, size_t count) {
    current_compress()(chain, blocks, count);
    wipe_compression_stack();
}

} // namespace

namespace keyedsum_internal {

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

#if KEYEDSUM_TESTING
void force_portable(bool on) {
    portable_forced = on;
}

compress_fn compress_in_use() {
    return current_compress();
}
#endif

} // namespace keyedsum_internal

namespace {

// ---------------------------------------------------------------- buffering and padding

// The compression of one block, touching nothing in the context but chain.
void transform(hmac_context *ctx, const unsigned char *data) {
    compress(ctx->chain, data, 1);
}

// Compresses block if it is full: step 2 of every update, and of the padding.
void compress_if_full(hmac_context *ctx) {
    if (ctx->fill == 64) {
        transform(ctx, ctx->block);
        ctx->fill = 0;
        ++ctx->blocks_done;
    }
}

// Takes data into the context: whole blocks are compressed where they lie,
// only the bytes of a partial block are copied into it.
void absorb(hmac_context *ctx, const void *data, size_t length) {
    if (ctx->is_final) return;
    compress_if_full(ctx);
    if (!data) return;

    auto p = static_cast<const unsigned char *>(data);
    if (ctx->fill != 0) {
        size_t take = 64 - static_cast<size_t>(ctx->fill);
        if (take > length) take = length;
        keyedsum_internal::copy_secret(ctx->block + ctx->fill, p, take);
        ctx->fill += static_cast<int>(take);
        p += take;
        length -= take;
        compress_if_full(ctx);
        if (length == 0) return;
    }

    // Whole blocks go straight from the caller's data, all in one call so
    // that the compression can keep its state in registers between blocks.
    if (length >= 64) {
        const size_t count = length / 64;
        compress(ctx->chain, p, count);
        ctx->fill = 0;
        ctx->blocks_done += count;
        p += 64 * count;
        length -= 64 * count;
    }

    // The bytes of a partial block may be those of a key being hashed.
    keyedsum_internal::copy_secret(ctx->block + ctx->fill, p, length);
    ctx->fill += static_cast<int>(length);
}

// The SHA-256 padding: the 0x80 byte, zeros and the length in bits, then the
// last compression(s), which leave the digest in the first 32 bytes of block.
// From then on the context takes no more data.
void pad_message(hmac_context *ctx) {
    if (ctx->is_final) return;
    compress_if_full(ctx);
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
        compress_if_full(ctx);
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

// ---------------------------------------------------------------- HMAC

// The key block of an HMAC context: the key, or its digest when it is longer
// than a block, padded with zeros.  The inner padded key is absorbed at once
// and wiped; the outer one is kept for the end.  Returns false when the
// context for hashing a long key cannot be made.
bool hmac_start(hmac_context *ctx, const void *key, size_t keylen) {
    unsigned char inner[64];
    std::memset(inner, 0, sizeof inner);
    std::memset(ctx->outer_pad, 0, sizeof ctx->outer_pad);
    if (keylen > 64) {
        hmac_context *keyhash = _ruvo_keyedsum_new(nullptr, 0);
        if (!keyhash) return false;
        _ruvo_keyedsum_update(keyhash, key, keylen);
        pad_message(keyhash);
        std::memcpy(inner, keyhash->block, digest_size);
        std::memcpy(ctx->outer_pad, keyhash->block, digest_size);
        keyedsum_clear_registers();
        _ruvo_keyedsum_release(keyhash);
    } else {
        keyedsum_internal::copy_secret(inner, key, keylen);
        keyedsum_internal::copy_secret(ctx->outer_pad, key, keylen);
    }
    for (int i = 0; i < 64; ++i) {
        inner[i] ^= 0x36;
        ctx->outer_pad[i] ^= 0x5c;
    }
    ctx->is_keyed = 1;
    // The copies and the XOR went through registers; the call below may be
    // the first one made through the shared library's own PLT.
    keyedsum_clear_registers();
    _ruvo_keyedsum_update(ctx, inner, sizeof inner);
    keyedsum_internal::wipe(inner, sizeof inner);
    return true;
}

// The outer hash over the outer padded key and the inner digest, which it
// replaces in block.  It runs once: a second finalization must not hash the
// result again, while a retry after a failed allocation still finds the inner
// digest here.  Returns false when its context cannot be made.
bool hmac_finish(hmac_context *ctx) {
    if (ctx->outer_done) return true;
    hmac_context *outer = _ruvo_keyedsum_new(nullptr, 0);
    if (!outer) return false;
    _ruvo_keyedsum_update(outer, ctx->outer_pad, sizeof ctx->outer_pad);
    _ruvo_keyedsum_update(outer, ctx->block, digest_size);
    pad_message(outer);
    std::memcpy(ctx->block, outer->block, digest_size);
    _ruvo_keyedsum_release(outer);
    ctx->outer_done = 1;
    return true;
}

} // namespace

// ---------------------------------------------------------------- interface

extern "C" {

// Each function of the interface that handles key material, or data under a
// key, returns with the registers cleared: the caller's next call may be the
// one that makes the dynamic linker save them on the stack.
KEYEDSUM_API void _ruvo_keyedsum_update(hmac_context *ctx, const void *data, size_t length) {
    check_live(ctx, "_ruvo_keyedsum_update");
    absorb(ctx, data, length);
    keyedsum_clear_registers();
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
    if (key && !hmac_start(ctx, key, keylen)) {
        _ruvo_keyedsum_release(ctx);
        return nullptr;
    }
    keyedsum_clear_registers();
    return ctx;
}

KEYEDSUM_API const void *_ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen) {
    check_live(ctx, "_ruvo_keyedsum_finalize");
    pad_message(ctx);
    const bool done = !ctx->is_keyed || hmac_finish(ctx);
    keyedsum_clear_registers();
    if (!done) return nullptr;
    if (r_dlen) *r_dlen = digest_size;
    return ctx->block;
}

KEYEDSUM_API void _ruvo_keyedsum_release(hmac_context *ctx) {
    if (!ctx) return;
    check_live(ctx, "_ruvo_keyedsum_release");
    // The whole record goes, not just outer_pad: chain and block of a keyed
    // context, and the key digest in a temporary one, derive from the key.
    // The mark goes with it.
    keyedsum_internal::wipe(ctx, sizeof(hmac_context));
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
