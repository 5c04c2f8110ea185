// How the parenscan fuzz targets report a property that does not hold: a
// message, then abort(), which libFuzzer and the replay driver report as a
// finding.
#ifndef TARNWICK_FUZZ_CHECK_H
#define TARNWICK_FUZZ_CHECK_H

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

#endif
