// In-process runs of the parenscan byte source, scanner and display for the
// fuzz targets: input from a memory buffer, standard output and standard
// error captured in strings.
#ifndef TARNWICK_FUZZ_CAPTURE_H
#define TARNWICK_FUZZ_CAPTURE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "scanner.h"

struct capture_result {
    std::string out; // what the display wrote
    std::string err; // what logit wrote
    int result = 0;  // what parse_and_print returned
};

// A read-only stream over size bytes at data; also for size 0.
FILE *open_bytes(const uint8_t *data, size_t size);

// parse_and_print over the bytes as a fresh process would see them, with the
// option flags already set by the caller and the display starting at offset.
capture_result capture_scan(const uint8_t *data, size_t size, const datum_hooks &hooks,
                            unsigned long offset = 0);

// Points standard error at a memory stream until end_stderr_capture, which
// returns what was written.
void begin_stderr_capture();
std::string end_stderr_capture();

// Stops the fuzzer with a message when a property does not hold; the abort
// is what libFuzzer and the replay driver report as a finding.
[[noreturn]] void fuzz_fail(const char *what, const std::string &detail = "");
#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond)) fuzz_fail(#cond, detail);                                                     \
    } while (0)

#endif
