// The digest interface used from 16 threads at once, each with contexts of
// its own: every result must be the one a single thread computes.  The
// threads are released together before this process has computed any
// digest, so that they also race for the first choice of the compression.
// Run under ThreadSanitizer too (the tsan preset), which reports any data
// race on the way.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "digest_util.h"
#include "keyedsum.h"

namespace {

constexpr int thread_count = 16;

struct sample {
    std::string key; // empty with null_key: plain SHA-256
    bool null_key;
    std::string data;
};

// Keys below, at and above the block size, and data lengths on both sides of
// the block boundaries and of the padding's length field.
std::vector<sample> samples() {
    std::vector<sample> s;
    const std::string keys[] = {"", "key", std::string(64, 'k'), std::string(131, '\xaa')};
    const std::size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 4096, 70000};
    for (const std::string &key : keys)
        for (std::size_t length : lengths) {
            std::string data(length, '\0');
            for (std::size_t i = 0; i < length; ++i)
                data[i] = static_cast<char>((i * 131 + key.size()) % 251);
            s.push_back({key, false, data});
        }
    s.push_back({"", true, std::string(1000, 'x')});
    return s;
}

hmac_context *new_context(const sample &s) {
    return _ruvo_keyedsum_new(s.null_key ? nullptr : s.key.data(), s.key.size());
}

// The data fed in pieces whose sizes depend on the thread, so that the
// threads take different paths through the buffered update.
std::string digest_of(const sample &s, unsigned piece) {
    hmac_context *ctx = new_context(s);
    if (!ctx) return "no context";
    for (std::size_t at = 0; at < s.data.size(); at += piece)
        _ruvo_keyedsum_update(ctx, s.data.data() + at,
                              s.data.size() - at < piece ? s.data.size() - at : piece);
    std::size_t length = 0;
    const void *result = _ruvo_keyedsum_finalize(ctx, &length);
    std::string text = result ? hex(result, length) : "no result";
    _ruvo_keyedsum_release(ctx);
    return text;
}

// Two contexts of one thread fed alternately, so that neither may keep
// state outside its own record.
std::string interleaved(const sample &a, const sample &b) {
    hmac_context *x = new_context(a);
    hmac_context *y = new_context(b);
    const std::size_t longest = std::max(a.data.size(), b.data.size());
    for (std::size_t at = 0; at < longest; at += 17) {
        if (at < a.data.size())
            _ruvo_keyedsum_update(x, a.data.data() + at,
                                  std::min<std::size_t>(17, a.data.size() - at));
        if (at < b.data.size())
            _ruvo_keyedsum_update(y, b.data.data() + at,
                                  std::min<std::size_t>(17, b.data.size() - at));
    }
    std::string text = hex(_ruvo_keyedsum_finalize(x, nullptr), 32) + "/" +
                       hex(_ruvo_keyedsum_finalize(y, nullptr), 32);
    _ruvo_keyedsum_release(x);
    _ruvo_keyedsum_release(y);
    return text;
}

TEST(threads, sixteen_threads_agree_with_one) {
    const std::vector<sample> all = samples();
    char path[] = "/tmp/digest-threads-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The longest data under the longest key: more than one read of the
    // file function's buffer.
    const sample &for_file = all[47];
    ASSERT_EQ(for_file.data.size(), 70000u);
    const std::string &file_data = for_file.data;
    ASSERT_EQ(write(fd, file_data.data(), file_data.size()),
              static_cast<ssize_t>(file_data.size()));
    close(fd);

    struct outcome {
        std::vector<std::string> pieces; // per sample
        std::vector<std::string> pairs;  // sample i with sample i + 1
        std::string file;
    };
    std::vector<outcome> got(thread_count);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            // All start together: the first digest of the process is taken
            // by many threads at once.
            ++ready;
            while (ready.load() < thread_count) {
            }
            const unsigned piece = 1 + static_cast<unsigned>(t) * 13;
            for (const sample &s : all)
                got[t].pieces.push_back(digest_of(s, piece));
            for (std::size_t i = 0; i + 1 < all.size(); ++i)
                got[t].pairs.push_back(interleaved(all[i], all[i + 1]));
            unsigned char result[32];
            const int n = _ruvo_keyedsum_file(result, sizeof result, path, for_file.key.data(),
                                              for_file.key.size());
            got[t].file = n == 32 ? hex(result, 32) : "failed";
        });
    for (std::thread &t : threads)
        t.join();
    unlink(path);

    // Now one thread alone, with the whole data in one update.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string want = digest_of(all[i], static_cast<unsigned>(all[i].data.size() + 1));
        for (int t = 0; t < thread_count; ++t)
            ASSERT_EQ(got[t].pieces[i], want) << "thread " << t << ", sample " << i;
    }
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        const std::string want = digest_of(all[i], 1 << 20) + "/" + digest_of(all[i + 1], 1 << 20);
        for (int t = 0; t < thread_count; ++t)
            ASSERT_EQ(got[t].pairs[i], want) << "thread " << t << ", pair " << i;
    }
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(got[t].file, digest_of(for_file, 1 << 20)) << "thread " << t;
}

} // namespace
