// The engine seen through the context record: buffering, padding, the length
// field, and the two compressions agreeing with each other.
#include "context.h"
#include "digest_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define SHA_EXTENSIONS_BUILT 1
#endif

namespace {

using keyedsum_internal::compress_fn;

constexpr std::uint32_t initial_chain[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

bytes random_bytes(std::mt19937 &rng, std::size_t n) {
    bytes b(n);
    for (auto &c : b)
        c = static_cast<unsigned char>(rng());
    return b;
}

// Feeds message in random pieces, with empty and null-data calls between
// them, checking after each call that the record accounts for every byte and
// holds less than a block.
std::string split_digest(const void *key, std::size_t keylen, const bytes &message,
                         std::mt19937 &rng) {
    hmac_context *ctx = _ruvo_keyedsum_new(key, keylen);
    const std::uint64_t start = 64 * ctx->blocks_done + static_cast<std::uint64_t>(ctx->fill);
    std::size_t at = 0;
    while (at < message.size()) {
        const std::size_t n = std::min<std::size_t>(rng() % 200, message.size() - at);
        _ruvo_keyedsum_update(ctx, message.data() + at, n);
        at += n;
        switch (rng() % 4) {
        case 0: _ruvo_keyedsum_update(ctx, message.data(), 0); break;
        case 1: _ruvo_keyedsum_update(ctx, nullptr, 1000); break;
        default: break;
        }
        EXPECT_LT(ctx->fill, 64);
        EXPECT_EQ(64 * ctx->blocks_done + static_cast<std::uint64_t>(ctx->fill), start + at);
    }
    std::size_t len = 0;
    const void *digest = _ruvo_keyedsum_finalize(ctx, &len);
    const std::string out = hex(digest, len);
    _ruvo_keyedsum_release(ctx);
    return out;
}

TEST(engine, any_split_gives_the_same_digest) {
    std::mt19937 rng(20240611);
    for (std::size_t length : {0, 1, 63, 64, 65, 200, 1000, 5000}) {
        const bytes m = random_bytes(rng, length);
        for (const char *key : {static_cast<const char *>(nullptr), "k"}) {
            const std::size_t keylen = key ? 1 : 0;
            const std::string whole = digest_hex(key, keylen, m);
            EXPECT_EQ(digest_hex(key, keylen, m, 1), whole) << "single bytes, length " << length;
            for (int round = 0; round < 5; ++round)
                EXPECT_EQ(split_digest(key, keylen, m, rng), whole) << "length " << length;
        }
    }
}

TEST(engine, data_at_any_alignment) {
    const bytes m = pattern(300);
    const std::string expected = sha256_hex(m);
    for (std::size_t offset = 1; offset < 8; ++offset) {
        bytes shifted(offset);
        shifted.insert(shifted.end(), m.begin(), m.end());
        hmac_context *ctx = _ruvo_keyedsum_new(nullptr, 0);
        _ruvo_keyedsum_update(ctx, shifted.data() + offset, m.size());
        EXPECT_EQ(hex(_ruvo_keyedsum_finalize(ctx, nullptr), 32), expected) << offset;
        _ruvo_keyedsum_release(ctx);
    }
}

TEST(engine, nothing_changes_after_finalize) {
    for (const char *key : {static_cast<const char *>(nullptr), "key"}) {
        hmac_context *ctx = _ruvo_keyedsum_new(key, key ? 3 : 0);
        const bytes m = pattern(100);
        _ruvo_keyedsum_update(ctx, m.data(), m.size());
        std::size_t len = 0;
        const void *first = _ruvo_keyedsum_finalize(ctx, &len);
        ASSERT_EQ(first, ctx->block);
        ASSERT_EQ(len, 32u);
        const std::string digest = hex(first, 32);
        EXPECT_EQ(digest, digest_hex(key, key ? 3 : 0, m));
        const std::uint64_t blocks = ctx->blocks_done;
        const int fill = ctx->fill;

        _ruvo_keyedsum_update(ctx, m.data(), m.size());
        EXPECT_EQ(ctx->blocks_done, blocks);
        EXPECT_EQ(ctx->fill, fill);
        // A keyed context must not hash its result a second time.
        std::size_t len2 = 0;
        EXPECT_EQ(_ruvo_keyedsum_finalize(ctx, &len2), first);
        EXPECT_EQ(len2, 32u);
        EXPECT_EQ(hex(ctx->block, 32), digest) << (key ? "keyed" : "plain");
        _ruvo_keyedsum_release(ctx);
    }
}

TEST(engine, null_data_consumes_nothing) {
    hmac_context *ctx = _ruvo_keyedsum_new(nullptr, 0);
    _ruvo_keyedsum_update(ctx, "ab", 2);
    _ruvo_keyedsum_update(ctx, nullptr, 1000);
    _ruvo_keyedsum_update(ctx, "c", 1);
    EXPECT_EQ(hex(_ruvo_keyedsum_finalize(ctx, nullptr), 32), sha256_hex(to_bytes("abc")));
    _ruvo_keyedsum_release(ctx);
}

// The block count is 64 bits wide: a count past 2^32 blocks (2^38 bytes) is
// neither wrapped by an update nor truncated in the length field.
TEST(engine, block_count_crosses_32_bits) {
    hmac_context *ctx = _ruvo_keyedsum_new(nullptr, 0);
    ctx->blocks_done = 0xffffffffu;
    const bytes m = pattern(130);
    _ruvo_keyedsum_update(ctx, m.data(), m.size());
    EXPECT_EQ(ctx->blocks_done, 0x100000001u);
    EXPECT_EQ(ctx->fill, 2);
    _ruvo_keyedsum_release(ctx);
}

TEST(engine, length_field_of_the_final_block) {
    struct row {
        std::uint64_t blocks_done;
        int fill;
        unsigned char length[8]; // the message length in bits, big-endian
    };
    const row rows[] = {
        {0xffffffffu, 63, {0x00, 0x00, 0x01, 0xff, 0xff, 0xff, 0xff, 0xf8}}, // 2^38 - 1 bytes
        {0x100000000u, 0, {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}}, // 2^38 bytes
        {0x100000000u, 5, {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x28}},
        {0x10000000003u, 10, {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x06, 0x50}},
        {0x7fffffffffffffu, 63, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf8}}, // 2^61 - 1
    };
    for (const row &r : rows) {
        // The pending bytes are 'a's; the blocks before them are taken to
        // have left the initial chain value, which changes nothing in the
        // padding but lets the expected blocks be written out here.
        hmac_context *ctx = _ruvo_keyedsum_new(nullptr, 0);
        ctx->blocks_done = r.blocks_done;
        ctx->fill = r.fill;
        std::memset(ctx->block, 'a', static_cast<std::size_t>(r.fill));
        const void *digest = _ruvo_keyedsum_finalize(ctx, nullptr);

        unsigned char last[2][64] = {};
        std::memset(last[0], 'a', static_cast<std::size_t>(r.fill));
        last[0][r.fill] = 0x80;
        const int blocks = r.fill < 56 ? 1 : 2;
        std::memcpy(last[blocks - 1] + 56, r.length, 8);
        std::uint32_t chain[8];
        std::memcpy(chain, initial_chain, sizeof chain);
        keyedsum_internal::compress_portable(chain, last[0], static_cast<std::size_t>(blocks));
        unsigned char expected[32];
        for (int i = 0; i < 32; ++i)
            expected[i] = static_cast<unsigned char>(chain[i / 4] >> (24 - 8 * (i % 4)));

        EXPECT_EQ(hex(digest, 32), hex(expected, 32))
            << "blocks_done " << r.blocks_done << " fill " << r.fill;
        _ruvo_keyedsum_release(ctx);
    }
}

// Runs each test with the compression the process would choose and then with
// the portable one forced, and restores the choice afterwards.
class both_compressions : public ::testing::Test {
  protected:
    void SetUp() override {
        accelerated = keyedsum_internal::compress_accelerated();
        if (!accelerated) GTEST_SKIP() << "no SHA extensions on this processor or build";
    }
    void TearDown() override { keyedsum_internal::force_portable(false); }
    compress_fn accelerated = nullptr;
};

TEST_F(both_compressions, agree_on_random_blocks) {
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        const std::size_t count = 1 + rng() % 8;
        const std::size_t offset = rng() % 16; // the blocks need no alignment
        const bytes data = random_bytes(rng, offset + 64 * count);
        std::uint32_t a[8], b[8];
        for (int i = 0; i < 8; ++i)
            a[i] = b[i] = static_cast<std::uint32_t>(rng());
        keyedsum_internal::compress_portable(a, data.data() + offset, count);
        accelerated(b, data.data() + offset, count);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "round " << round << ", " << count;
    }
}

// Every length up to 300 covers each path of the padding, and a context
// created with one compression must finish with the same digest as the other.
TEST_F(both_compressions, agree_on_every_message_length) {
    std::mt19937 rng(11);
    const bytes m = random_bytes(rng, 300);
    for (std::size_t length = 0; length <= 300; ++length) {
        const bytes part(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(length));
        for (const char *key : {static_cast<const char *>(nullptr), "", "key"}) {
            const std::size_t keylen = key ? std::strlen(key) : 0;
            keyedsum_internal::force_portable(true);
            const std::string portable = digest_hex(key, keylen, part);
            const std::string portable_split = digest_hex(key, keylen, part, 7);
            keyedsum_internal::force_portable(false);
            EXPECT_EQ(digest_hex(key, keylen, part), portable) << "length " << length;
            EXPECT_EQ(digest_hex(key, keylen, part, 7), portable_split) << "length " << length;
            EXPECT_EQ(portable, portable_split);
        }
    }
}

#if SHA_EXTENSIONS_BUILT
// What CPUID says of SSSE3 and SSE4.1 (leaf 1, ECX bits 9 and 19) and of the
// SHA extensions (leaf 7, EBX bit 29), asked here on its own.
bool processor_has_sha() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool sse = (ecx >> 9 & 1) && (ecx >> 19 & 1);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return sse && (ebx >> 29 & 1);
}
#endif

// Contexts run the SHA-extension compression exactly where the processor has
// the extensions, and the portable one elsewhere or when it is forced.
TEST(compression_choice, follows_cpuid) {
    keyedsum_internal::force_portable(false);
#if SHA_EXTENSIONS_BUILT
    const bool sha = processor_has_sha();
    EXPECT_EQ(keyedsum_internal::compress_in_use() == keyedsum_internal::compress_shani, sha);
    EXPECT_EQ(keyedsum_internal::compress_accelerated() == keyedsum_internal::compress_shani, sha);
#endif
    if (!keyedsum_internal::compress_accelerated()) {
        EXPECT_EQ(keyedsum_internal::compress_in_use(), keyedsum_internal::compress_portable);
    }
    keyedsum_internal::force_portable(true);
    EXPECT_EQ(keyedsum_internal::compress_in_use(), keyedsum_internal::compress_portable);
    keyedsum_internal::force_portable(false);
}

} // namespace
