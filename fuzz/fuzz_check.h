// What the fuzz targets share: how a property that does not hold is
// reported (a message, then abort(), which libFuzzer and the replay driver
// report as a finding), and the generator that draws their random choices.
#ifndef TARNWICK_FUZZ_CHECK_H
#define TARNWICK_FUZZ_CHECK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fuzz_fail(const char *what, const std::string &detail = "") {
    fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
    abort();
}

#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond)) fuzz_fail(#cond, detail);                                                     \
    } while (0)

// Splits, switches and the like come from a small generator seeded by the
// input, so that a finding replays exactly.
struct fuzz_rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
};

#endif
