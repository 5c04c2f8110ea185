// Runs the parenscan scanner and display in-process on a byte string and
// takes its output apart again.
#ifndef PARENSCAN_TEST_INPROCESS_H
#define PARENSCAN_TEST_INPROCESS_H

#include <string>
#include <vector>

struct scan_flags {
    int verbose = 0;
    int advanced = 0;
    int decimal = 0;
    int assume_hex = 0;
    int strict = 0;
    unsigned long offset = 0;   // running offset at the start
    bool program_hooks = false; // the program's do-nothing hooks, not recording ones
};

struct scan_result {
    std::string out;                // everything written to standard output
    std::vector<std::string> hooks; // "init", "push N", "flush", in call order
    int result = 0;                 // what parse_and_print returned
    unsigned long errors = 0;       // syntax errors it counted
};

// Scans input as a fresh process would, with the given flags.
scan_result scan_bytes(const std::string &input, const scan_flags &flags = {});

// A dump read back: one entry per row line.
struct dump_row {
    std::string prefix;   // token characters printed in front of it
    unsigned long offset; // offset column
    std::string bytes;    // bytes shown in its hex columns, in order
    int first_shown;      // position of the first shown byte (16 if none)
    int held;             // positions between the bars
};

struct parsed_dump {
    std::vector<dump_row> rows;
    // Each caret as "<byte index> <event>" or "<byte index> Error: <text>".
    std::vector<std::string> reports;
    std::string tokens; // all token characters, in order
    bool ok = true;     // false when a line fits none of the line kinds
};

// Reads a dump with eight-digit hexadecimal offsets.
parsed_dump parse_dump(const std::string &out);

#endif
