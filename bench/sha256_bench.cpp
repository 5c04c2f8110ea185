// sha256_bench.cpp - throughput of the digest library over 16 KiB pieces, with
// the compression chosen for this processor and with the portable one forced.
#include "context.h"
#include "keyedsum.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t piece = 16384;

// Updates of one long message, as keyedsum or a caller streaming a file does.
void update_16k(benchmark::State &state, bool portable) {
    keyedsum_internal::force_portable(portable);
    const std::vector<unsigned char> data(piece, 0xa5);
    hmac_context *ctx = _ruvo_keyedsum_new(nullptr, 0);
    for (auto _ : state) {
        _ruvo_keyedsum_update(ctx, data.data(), data.size());
        benchmark::ClobberMemory();
    }
    _ruvo_keyedsum_release(ctx);
    keyedsum_internal::force_portable(false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * piece);
}

// A whole digest of 16 KiB per iteration: what `openssl speed -bytes 16384`
// measures.
void digest_16k(benchmark::State &state, bool portable) {
    keyedsum_internal::force_portable(portable);
    const std::vector<unsigned char> data(piece, 0xa5);
    for (auto _ : state) {
        hmac_context *ctx = _ruvo_keyedsum_new(nullptr, 0);
        _ruvo_keyedsum_update(ctx, data.data(), data.size());
        benchmark::DoNotOptimize(_ruvo_keyedsum_finalize(ctx, nullptr));
        _ruvo_keyedsum_release(ctx);
    }
    keyedsum_internal::force_portable(false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * piece);
}

} // namespace

BENCHMARK_CAPTURE(update_16k, dispatched, false);
BENCHMARK_CAPTURE(update_16k, portable, true);
BENCHMARK_CAPTURE(digest_16k, dispatched, false);
BENCHMARK_CAPTURE(digest_16k, portable, true);
