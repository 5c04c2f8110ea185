// Allocation failure at each allocation of the library.  This binary is
// linked with --wrap=malloc and --wrap=free, so every malloc and free in the
// library passes through the two wrappers below while a test has them armed:
// they fail the Nth allocation with ENOMEM, count what stays allocated, check
// that every context record is wiped before it is freed, and clobber errno in
// free to show that the failure paths report the allocation's error number.
#include "context.h"
#include "digest_util.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" void *__real_malloc(std::size_t size);
extern "C" void __real_free(void *p);

namespace {

struct allocation {
    void *p;
    std::size_t size;
};

bool armed = false;
int fail_at = 0; // 1-based number of the allocation that fails, 0 for none
int calls = 0;
allocation live[16];
int live_count = 0;
int unwiped_records = 0;

void arm(int n) {
    armed = true;
    fail_at = n;
    calls = 0;
    live_count = 0;
    unwiped_records = 0;
}

bool all_zero(const void *p, std::size_t n) {
    const auto *c = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (c[i] != 0) return false;
    return true;
}

} // namespace

extern "C" void *__wrap_malloc(std::size_t size) {
    if (!armed) return __real_malloc(size);
    if (++calls == fail_at) {
        errno = ENOMEM;
        return nullptr;
    }
    void *p = __real_malloc(size);
    if (p && live_count < 16) live[live_count++] = {p, size};
    return p;
}

extern "C" void __wrap_free(void *p) {
    bool ours = false;
    for (int i = 0; armed && p && i < live_count; ++i) {
        if (live[i].p != p) continue;
        if (live[i].size == sizeof(hmac_context) && !all_zero(p, live[i].size)) ++unwiped_records;
        live[i] = live[--live_count];
        ours = true;
        break;
    }
    __real_free(p);
    if (ours) errno = EILSEQ; // free may change errno; the library must not rely on it
}

namespace {

// Disarms the wrappers when a test ends, however it ends.
class allocation_failure : public ::testing::Test {
  protected:
    void TearDown() override { armed = false; }
    const bytes long_key = bytes(131, 0xaa);
};

TEST_F(allocation_failure, creation) {
    struct row {
        const void *key;
        std::size_t keylen;
        int allocations; // the record, and the context that hashes a long key
    };
    const row rows[] = {{nullptr, 0, 1}, {"key", 3, 1}, {long_key.data(), long_key.size(), 2}};
    for (const row &r : rows) {
        for (int n = 1; n <= r.allocations + 1; ++n) {
            arm(n);
            errno = 0;
            hmac_context *ctx = _ruvo_keyedsum_new(r.key, r.keylen);
            const int err = errno;
            if (n <= r.allocations) {
                EXPECT_EQ(ctx, nullptr) << "allocation " << n;
                EXPECT_EQ(err, ENOMEM) << "allocation " << n;
            } else {
                ASSERT_NE(ctx, nullptr);
                EXPECT_EQ(calls, r.allocations);
                _ruvo_keyedsum_release(ctx);
            }
            armed = false;
            EXPECT_EQ(live_count, 0) << "leak after allocation " << n << " failed";
            EXPECT_EQ(unwiped_records, 0);
        }
    }
}

// A failed outer step leaves the context finalized at the inner stage; a
// retry completes the HMAC and a release frees it once.
TEST_F(allocation_failure, finalize_and_retry) {
    const std::string expected = digest_hex("key", 3, to_bytes("message"));
    hmac_context *ctx = _ruvo_keyedsum_new("key", 3);
    _ruvo_keyedsum_update(ctx, "message", 7);

    arm(1);
    errno = 0;
    std::size_t len = 0;
    EXPECT_EQ(_ruvo_keyedsum_finalize(ctx, &len), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(ctx->is_final);
    _ruvo_keyedsum_update(ctx, "more", 4); // ignored, as after any finalize

    arm(0);
    const void *d = _ruvo_keyedsum_finalize(ctx, &len);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(hex(d, 32), expected);
    EXPECT_EQ(live_count, 0) << "the outer context is released";
    EXPECT_EQ(unwiped_records, 0);

    live[live_count++] = {ctx, sizeof(hmac_context)};
    _ruvo_keyedsum_release(ctx);
    EXPECT_EQ(live_count, 0);
    EXPECT_EQ(unwiped_records, 0) << "release wipes the whole record";
}

// The whole-file function fails cleanly at each of its allocations: the
// record, the key hash for a long key, the read buffer, the outer hash.
TEST_F(allocation_failure, whole_file) {
    const std::string dir = make_scratch_dir("keyedsum-alloc");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/data";
    const bytes content = pattern(40000);
    write_file(path, std::string(content.begin(), content.end()));

    struct row {
        const void *key;
        std::size_t keylen;
        int allocations;
    };
    const row rows[] = {{nullptr, 0, 2}, {"key", 3, 3}, {long_key.data(), long_key.size(), 4}};
    for (const row &r : rows) {
        const std::string expected = digest_hex(r.key, r.keylen, content);
        for (int n = 1; n <= r.allocations + 1; ++n) {
            unsigned char result[32];
            std::memset(result, 0xee, sizeof result);
            const int descriptors = open_descriptors();
            arm(n);
            errno = 0;
            const int got =
                _ruvo_keyedsum_file(result, sizeof result, path.c_str(), r.key, r.keylen);
            const int err = errno;
            armed = false;
            EXPECT_EQ(open_descriptors(), descriptors)
                << "file left open after allocation " << n << " failed, key length " << r.keylen;
            if (n <= r.allocations) {
                EXPECT_EQ(got, -1) << "allocation " << n;
                EXPECT_EQ(err, ENOMEM) << "allocation " << n;
                EXPECT_EQ(hex(result, sizeof result), std::string(64, 'e')) << "untouched";
            } else {
                EXPECT_EQ(got, 32);
                EXPECT_EQ(calls, r.allocations);
                EXPECT_EQ(hex(result, 32), expected);
            }
            EXPECT_EQ(live_count, 0)
                << "leak after allocation " << n << " failed, key length " << r.keylen;
            EXPECT_EQ(unwiped_records, 0);
        }
    }
}

} // namespace
