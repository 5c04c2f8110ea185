// Runs the parenscan scanner and display in-process, as a fresh process
// would run them on one input, and captures what they write. Shared by the
// unit tests and the fuzz targets.
#ifndef TARNWICK_SCAN_RUNNER_H
#define TARNWICK_SCAN_RUNNER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dump_reader.h"

struct scan_options {
    int verbose = 0;
    int advanced = 0;
    int decimal = 0;
    int assume_hex = 0;
    int strict = 0;
    bool colour = false;         // --color=always
    const char *check = nullptr; // --check, with the input's name for its lines
    unsigned long offset = 0;    // running offset at the start
    // --skip=skip alone: a window from there to the end, which sets no read
    // budget. Not with check.
    bool window = false;
    unsigned long skip = 0;
    bool program_hooks = false; // the program's hooks, which are not called
    // When not negative: reading fails with EIO after this many bytes, as a
    // disk that goes bad part way.
    long read_fails_after = -1;
};

struct scan_result {
    std::string out;                // everything written to standard output
    std::string err;                // everything written to standard error
    std::vector<std::string> hooks; // "init", "push N", "flush", in call order
    int result = 0;                 // what parse_and_print returned
    unsigned long errors = 0;       // syntax errors it counted
};

// Scans size bytes at data with the given options; the flags and filters
// are back at their start values afterwards.
scan_result run_scan(const uint8_t *data, size_t size, const scan_options &options = {});
scan_result run_scan(const std::string &input, const scan_options &options = {});

// How the dump of a run with these options is laid out, for read_dump.
dump_layout dump_layout_of(const scan_options &options);

// A read-only stream over size bytes at data; also for size 0.
FILE *open_bytes(const uint8_t *data, size_t size);

// Points standard error at a memory stream until end_stderr_capture, which
// returns what was written.
void begin_stderr_capture();
std::string end_stderr_capture();

#endif
