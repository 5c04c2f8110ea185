// digest_util.h - helpers shared by the digest library tests.
#ifndef DIGEST_UTIL_H
#define DIGEST_UTIL_H

#include "keyedsum.h"

#include <cstddef>
#include <fcntl.h>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;

inline bytes to_bytes(const std::string &s) {
    return bytes(s.begin(), s.end());
}

inline std::string hex(const void *p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<const unsigned char *>(p)[i];
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The bytes (i * 31 + 7) mod 256: a message of any length with no repeats
// at block distance, whose digests were computed with Python's hashlib.
inline bytes pattern(std::size_t n) {
    bytes m(n);
    for (std::size_t i = 0; i < n; ++i)
        m[i] = static_cast<unsigned char>(i * 31 + 7);
    return m;
}

// Digest of data under key (null: plain SHA-256), fed in pieces of at most
// chunk bytes; "" when a call fails.
inline std::string digest_hex(const void *key, std::size_t keylen, const bytes &data,
                              std::size_t chunk = SIZE_MAX) {
    hmac_context *ctx = _ruvo_keyedsum_new(key, keylen);
    if (!ctx) return "";
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const std::size_t n = data.size() - at < chunk ? data.size() - at : chunk;
        _ruvo_keyedsum_update(ctx, data.data() + at, n);
    }
    std::size_t len = 0;
    const void *d = _ruvo_keyedsum_finalize(ctx, &len);
    std::string out = d && len == 32 ? hex(d, len) : "";
    _ruvo_keyedsum_release(ctx);
    return out;
}

inline std::string sha256_hex(const bytes &data) {
    return digest_hex(nullptr, 0, data);
}

// Descriptors open in this process: equal before and after a call of the
// whole-file function, or one of its paths left its file open.
inline int open_descriptors() {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}

#endif // DIGEST_UTIL_H
