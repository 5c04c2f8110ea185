// The exported interface around the engine: finalize and release edge cases
// and every outcome of the whole-file function.
#include "digest_util.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The length pointer is optional, so the digest is read as 32 bytes without being told its size.
// It lies inside the context record, so it is turned into hex before the release.
TEST(interface, finalize_without_length_pointer) {
    hmac_context *ctx = _ruvo_keyedsum_new("key", 3);
    _ruvo_keyedsum_update(ctx, "abc", 3);
    const void *d = _ruvo_keyedsum_finalize(ctx, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hex(d, 32), digest_hex("key", 3, to_bytes("abc")));
    _ruvo_keyedsum_release(ctx);
}

// There is nothing to compare: the test passes if the call returns without crashing.
TEST(interface, release_of_null_is_harmless) {
    _ruvo_keyedsum_release(nullptr);
}

// A scratch directory with the files the whole-file function is tried on.
class file_digest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test writes to paths under an
    // empty directory name.
    void SetUp() override {
        dir = make_scratch_dir("keyedsum-file");
        ASSERT_FALSE(dir.empty());
    }
    std::string put(const char *name, const bytes &content) {
        const std::string path = dir + "/" + name;
        write_file(path, std::string(content.begin(), content.end()));
        return path;
    }
    std::string dir;
};

// At 100000 bytes, three full reads cover 98304 and a fourth brings the last 1696, so a short
// final read is covered too.
TEST_F(file_digest, whole_file_matches_the_streaming_calls) {
    struct row {
        std::size_t length;
        const char *key;
    };
    // 100000 bytes take several reads of the 32 KiB buffer.
    const row rows[] = {
        {0, "key"}, {0, nullptr}, {1000, "key"}, {100000, "key"}, {100000, nullptr}};
    for (const row &r : rows) {
        const bytes content = pattern(r.length);
        const std::string path = put("data", content);
        // strlen must not see a null key; null with length 0 selects plain SHA-256.
        const std::size_t keylen = r.key ? std::strlen(r.key) : 0;
        unsigned char result[40];
        std::memset(result, 0xee, sizeof result);
        ASSERT_EQ(_ruvo_keyedsum_file(result, 32, path.c_str(), r.key, keylen), 32);
        EXPECT_EQ(hex(result, 32), digest_hex(r.key, keylen, content)) << r.length;
        EXPECT_EQ(result[32], 0xee) << "only the 32 result bytes are written";
    }
    // The loop compares the library only with itself, so an error shared by both routes would
    // pass; this fixed digest rules that out.
    EXPECT_EQ(digest_hex("key", 3, pattern(100000)),
              "3910269fc7d078c6e9c2d69a3f9809a50e36d0e3725afac9199da9d5aa7e5895");
}

TEST_F(file_digest, result_buffer_too_small) {
    const std::string path = put("data", pattern(10));
    unsigned char result[32];
    std::memset(result, 0xee, sizeof result);
    errno = 0;
    EXPECT_EQ(_ruvo_keyedsum_file(result, 31, path.c_str(), "key", 3), -1);
    EXPECT_EQ(errno, EINVAL);
    for (unsigned char c : result)
        ASSERT_EQ(c, 0xee) << "the buffer must stay untouched";
    // A larger buffer is fine.
    unsigned char big[64];
    // The return value is the digest length, 32, not the buffer size of 64.
    EXPECT_EQ(_ruvo_keyedsum_file(big, sizeof big, path.c_str(), "key", 3), 32);
}

TEST_F(file_digest, failures_keep_the_system_error_number) {
    unsigned char result[32];
    errno = 0;
    const std::string missing = dir + "/missing";
    EXPECT_EQ(_ruvo_keyedsum_file(result, sizeof result, missing.c_str(), "key", 3), -1);
    EXPECT_EQ(errno, ENOENT);

    // A directory opens but cannot be read; it is closed again.
    const int descriptors = open_descriptors();
    // Counting descriptors leaves EBADF in errno from probing closed ones, so errno is cleared
    // after the count.
    errno = 0;
    EXPECT_EQ(_ruvo_keyedsum_file(result, sizeof result, dir.c_str(), "key", 3), -1);
    EXPECT_EQ(errno, EISDIR);
    // The second count comes after the errno check, because its probes would overwrite EISDIR.
    EXPECT_EQ(open_descriptors(), descriptors);
}

} // namespace
