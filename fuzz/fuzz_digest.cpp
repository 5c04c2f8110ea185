// The digest interface computed several ways that must agree: the message
// in one update with the portable compression; in random pieces (empty
// pieces and null data among them) from a misaligned copy, switching between
// the portable and the SHA-extension compression at random; for a keyed
// context, HMAC put together by hand from plain SHA-256 contexts; and a
// textbook SHA-256 of this file, under HMAC or alone.  The first
// byte picks the key's length class (none, empty, below 64, exactly 64,
// above 64); a second finalization must return the same 32 bytes, and data
// fed after finalization must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "context.h"
#include "fuzz_check.h"
#include "keyedsum.h"

namespace {

using bytes = std::vector<uint8_t>;
using keyedsum_internal::force_portable;

bytes finish(hmac_context *ctx) {
    size_t len = 0;
    const auto *p = static_cast<const uint8_t *>(_ruvo_keyedsum_finalize(ctx, &len));
    FUZZ_CHECK(p != nullptr && len == 32, "finalize");
    bytes result(p, p + 32);

    // Finalizing again, or feeding data afterwards, leaves the result alone.
    _ruvo_keyedsum_update(ctx, "late data", 9);
    size_t len2 = 0;
    const void *again = _ruvo_keyedsum_finalize(ctx, &len2);
    FUZZ_CHECK(again == p && len2 == 32 && memcmp(again, result.data(), 32) == 0,
               "second finalize changed the result");
    _ruvo_keyedsum_release(ctx);
    return result;
}

// A null key means plain SHA-256; an empty key still needs a real pointer,
// which an empty vector does not provide.
hmac_context *make(const bytes *key) {
    static const uint8_t no_bytes[1] = {0};
    hmac_context *ctx = key ? _ruvo_keyedsum_new(key->empty() ? no_bytes : key->data(), key->size())
                            : _ruvo_keyedsum_new(nullptr, 0);
    FUZZ_CHECK(ctx != nullptr, "new");
    return ctx;
}

bytes one_call(const bytes *key, const bytes &msg) {
    hmac_context *ctx = make(key);
    _ruvo_keyedsum_update(ctx, msg.data(), msg.size());
    return finish(ctx);
}

bytes pieces(const bytes *key, const bytes &msg, fuzz_rng &r, bool can_switch) {
    // One byte off whatever alignment the vector has.
    std::vector<uint8_t> shifted(msg.size() + 1);
    if (!msg.empty()) memcpy(shifted.data() + 1, msg.data(), msg.size());
    const uint8_t *p = shifted.data() + 1;

    hmac_context *ctx = make(key);
    size_t left = msg.size();
    while (left > 0) {
        const uint32_t pick = r.next();
        if (can_switch) force_portable(pick & 1);
        size_t n;
        switch ((pick >> 1) & 7) {
        case 0: n = 0; break;                          // empty piece
        case 1: n = 64 * (1 + (pick >> 8) % 4); break; // whole blocks
        case 2: n = 1; break;
        default: n = (pick >> 8) % 150; break;
        }
        if (n > left) n = left;
        if (((pick >> 4) & 15) == 0) _ruvo_keyedsum_update(ctx, nullptr, 1000); // consumes nothing
        _ruvo_keyedsum_update(ctx, p, n);
        p += n;
        left -= n;
    }
    force_portable(false);
    return finish(ctx);
}

// SHA-256 as the standard writes it down, one padded message at a time, for
// an answer that shares nothing with the engine: its padding, length field
// and block boundaries included.
bytes textbook_sha256(const bytes &msg) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    bytes m = msg;
    const uint64_t bits = 8 * static_cast<uint64_t>(msg.size());
    m.push_back(0x80);
    while (m.size() % 64 != 56)
        m.push_back(0);
    for (int i = 7; i >= 0; --i)
        m.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) {
            const uint8_t *p = &m[off + 4 * static_cast<size_t>(t)];
            w[t] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        }
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t v[8];
        memcpy(v, h, sizeof v);
        for (int t = 0; t < 64; ++t) {
            const uint32_t e = v[4], a = v[0];
            const uint32_t t1 = v[7] + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +
                                ((e & v[5]) ^ (~e & v[6])) + k[t] + w[t];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) +
                                ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
            memmove(v + 1, v, 7 * sizeof v[0]);
            v[4] += t1;
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
    bytes out;
    for (uint32_t word : h)
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return out;
}

// The library's plain SHA-256, for building HMAC on top of it.
bytes interface_sha256(const bytes &msg) {
    return one_call(nullptr, msg);
}

// RFC 2104 over a given SHA-256.
bytes hmac_by_hand(bytes (*sha256)(const bytes &), const bytes &key, const bytes &msg) {
    bytes block = key.size() > 64 ? sha256(key) : key;
    block.resize(64, 0);
    bytes inner(64), outer(64);
    for (size_t i = 0; i < 64; ++i) {
        inner[i] = block[i] ^ 0x36;
        outer[i] = block[i] ^ 0x5c;
    }
    inner.insert(inner.end(), msg.begin(), msg.end());
    const bytes inner_hash = sha256(inner);
    outer.insert(outer.end(), inner_hash.begin(), inner_hash.end());
    return sha256(outer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const unsigned key_class = data[0] % 5;
    size_t key_len = 0;
    switch (key_class) {
    case 2: key_len = 1 + data[1] % 63; break;
    case 3: key_len = 64; break;
    case 4: key_len = 65 + data[1]; break;
    default: break;
    }
    data += 2;
    size -= 2;

    // The key comes from the input as far as it goes, then from a filler.
    bytes key(key_len);
    for (size_t i = 0; i < key_len; ++i)
        key[i] = i < size ? data[i] : static_cast<uint8_t>(i * 37 + 11);
    const size_t used = key_len < size ? key_len : size;
    const bytes msg(data + used, data + size);
    const bytes *k = key_class == 0 ? nullptr : &key;

    uint64_t seed = 0x9e3779b97f4a7c15ULL ^ size;
    for (size_t i = 0; i < size && i < 8; ++i)
        seed = seed * 131 + data[i];
    fuzz_rng r{seed};

    force_portable(true);
    const bytes reference = one_call(k, msg);
    force_portable(false);
    const bool accelerated = keyedsum_internal::compress_accelerated() != nullptr;
    if (accelerated)
        FUZZ_CHECK(one_call(k, msg) == reference,
                   "SHA-extension and portable compressions disagree");
    FUZZ_CHECK(pieces(k, msg, r, accelerated) == reference, "pieces differ from one call");
    if (k) {
        FUZZ_CHECK(hmac_by_hand(interface_sha256, key, msg) == reference,
                   "HMAC differs from RFC 2104 over the plain interface");
        FUZZ_CHECK(hmac_by_hand(textbook_sha256, key, msg) == reference,
                   "HMAC differs from RFC 2104 over textbook SHA-256");
    } else {
        FUZZ_CHECK(textbook_sha256(msg) == reference, "SHA-256 differs from the textbook");
    }

    // The two compressions over the same blocks, chaining values from the
    // message itself so that the inputs to the rounds vary too.
    if (accelerated && msg.size() >= 64) {
        uint32_t a[8], b[8];
        for (int i = 0; i < 8; ++i)
            a[i] = b[i] = static_cast<uint32_t>(msg[static_cast<size_t>(i)] * 0x01010101u) ^
                          static_cast<uint32_t>(i);
        const size_t blocks = msg.size() / 64;
        keyedsum_internal::compress_portable(a, msg.data(), blocks);
        keyedsum_internal::compress_accelerated()(b, msg.data(), blocks);
        FUZZ_CHECK(memcmp(a, b, sizeof a) == 0, "compressions disagree on raw blocks");
    }
    return 0;
}
