#include "hashing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "keyedsum.h"
#include "report.h"

namespace {

// Input is handed to the digest 4096 bytes at a time, but read in blocks of
// 256 KiB so that a large file costs few read calls.  A block this much
// larger than the stream's own buffer is read straight into place by stdio,
// so the bytes are not copied once more on their way to the digest; the
// small stream buffer only keeps stdio from allocating one of its own.
constexpr std::size_t chunk_size = 4096;

// Records a failure, then releases the context and closes the input.
void fail(hash_result *r, hash_outcome outcome, int error, hmac_context *ctx, FILE *in,
          bool is_stdin) {
    r->outcome = outcome;
    r->error = error;
    _ruvo_keyedsum_release(ctx);
    if (in && !is_stdin) fclose(in);
}

} // namespace

void hash_input(const char *name, bool is_stdin, const unsigned char *key, std::size_t key_length,
                read_buffers *buffers, hash_result *result) {
    FILE *in = is_stdin ? stdin : fopen(name, "rb");
    if (!in) return fail(result, hash_outcome::open_failed, errno, nullptr, in, is_stdin);
    setvbuf(in, buffers->stream, _IOFBF, sizeof buffers->stream);

    hmac_context *ctx = _ruvo_keyedsum_new(key, key_length);
    if (!ctx) return fail(result, hash_outcome::alloc_failed, errno, ctx, in, is_stdin);
    // The same chunks as a loop of 4096-byte reads would give: fread fills
    // every block but the last, and a short one means the end or an error,
    // after which that loop's next read would yield nothing.
    unsigned char *block = buffers->block;
    std::size_t got;
    while ((got = fread(block, 1, sizeof buffers->block, in)) > 0) {
        for (std::size_t at = 0; at < got; at += chunk_size) {
            const std::size_t len = got - at < chunk_size ? got - at : chunk_size;
            _ruvo_keyedsum_update(ctx, block + at, len);
        }
        if (got < sizeof buffers->block) break;
    }
    if (ferror(in)) return fail(result, hash_outcome::read_failed, errno, ctx, in, is_stdin);
    if (!is_stdin) fclose(in);

    std::size_t length = 0;
    const void *digest = _ruvo_keyedsum_finalize(ctx, &length);
    if (!digest) return fail(result, hash_outcome::finalize_failed, errno, ctx, nullptr, is_stdin);
    result->outcome = hash_outcome::done;
    result->error = 0;
    result->length = length < sizeof result->digest ? length : sizeof result->digest;
    memcpy(result->digest, digest, result->length);
    _ruvo_keyedsum_release(ctx);
}

void report_input_failure(const char *name, const hash_result &r) {
    const char *prog = program();
    const char *text = strerror(r.error);
    switch (r.outcome) {
    case hash_outcome::done: break;
    case hash_outcome::open_failed:
        diagnostic("%s: can't open `%s': %s\n", prog, name, text);
        break;
    case hash_outcome::read_failed:
        diagnostic("%s: error reading `%s': %s\n", prog, name, text);
        break;
    case hash_outcome::alloc_failed: die(1, "%s: can't allocate context: %s\n", prog, text);
    case hash_outcome::finalize_failed: die(1, "%s: error computing HMAC: %s\n", prog, text);
    }
}
