// The digest interface computed several ways that must agree: the message
// in one update with the portable compression; in random pieces (empty
// pieces and null data among them) from a misaligned copy, switching between
// the portable and the SHA-extension compression at random; and, for a keyed
// context, HMAC put together by hand from plain SHA-256 contexts.  The first
// byte picks the key's length class (none, empty, below 64, exactly 64,
// above 64); a second finalization must return the same 32 bytes, and data
// fed after finalization must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "context.h"
#include "keyedsum.h"

namespace {

using bytes = std::vector<uint8_t>;
using keyedsum_internal::force_portable;

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// Splits and switches come from a small generator seeded by the input, so
// that a finding replays exactly.
struct rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
};

bytes finish(hmac_context *ctx) {
    size_t len = 0;
    const auto *p = static_cast<const uint8_t *>(_ruvo_keyedsum_finalize(ctx, &len));
    check(p != nullptr && len == 32, "finalize");
    bytes result(p, p + 32);

    // Finalizing again, or feeding data afterwards, leaves the result alone.
    _ruvo_keyedsum_update(ctx, "late data", 9);
    size_t len2 = 0;
    const void *again = _ruvo_keyedsum_finalize(ctx, &len2);
    check(again == p && len2 == 32 && memcmp(again, result.data(), 32) == 0,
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
    check(ctx != nullptr, "new");
    return ctx;
}

bytes one_call(const bytes *key, const bytes &msg) {
    hmac_context *ctx = make(key);
    _ruvo_keyedsum_update(ctx, msg.data(), msg.size());
    return finish(ctx);
}

bytes pieces(const bytes *key, const bytes &msg, rng &r, bool can_switch) {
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

// RFC 2104 from plain SHA-256 contexts of the same interface.
bytes hmac_by_hand(const bytes &key, const bytes &msg) {
    uint8_t block[64] = {};
    if (key.size() > 64) {
        bytes h = one_call(nullptr, key);
        memcpy(block, h.data(), 32);
    } else if (!key.empty()) {
        memcpy(block, key.data(), key.size());
    }
    uint8_t ipad[64], opad[64];
    for (int i = 0; i < 64; ++i) {
        ipad[i] = block[i] ^ 0x36;
        opad[i] = block[i] ^ 0x5c;
    }
    hmac_context *inner = make(nullptr);
    _ruvo_keyedsum_update(inner, ipad, 64);
    _ruvo_keyedsum_update(inner, msg.data(), msg.size());
    bytes ih = finish(inner);
    hmac_context *outer = make(nullptr);
    _ruvo_keyedsum_update(outer, opad, 64);
    _ruvo_keyedsum_update(outer, ih.data(), 32);
    return finish(outer);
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
    rng r{seed};

    force_portable(true);
    const bytes reference = one_call(k, msg);
    force_portable(false);
    const bool accelerated = keyedsum_internal::compress_accelerated() != nullptr;
    if (accelerated)
        check(one_call(k, msg) == reference, "SHA-extension and portable compressions disagree");
    check(pieces(k, msg, r, accelerated) == reference, "pieces differ from one call");
    if (k) check(hmac_by_hand(key, msg) == reference, "HMAC differs from RFC 2104 by hand");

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
        check(memcmp(a, b, sizeof a) == 0, "compressions disagree on raw blocks");
    }
    return 0;
}
