// Shared pieces of the keyedsum tests: the sample files with their known
// answers, run_program, and the fixed texts keyedsum prints.
#ifndef KEYEDSUM_FIXTURE_H
#define KEYEDSUM_FIXTURE_H

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "run_program.h"
#include "samples.h"

// The version text, the usage line and the self-test failure as keyedsum
// prints them.
inline const std::string version_text =
    "keyedsum (Tarnwick) 1.5.2\n"
    "Copyright (C) 2026 the Tarnwick authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

inline const std::string usage = "usage: keyedsum [--binary] key [filename]\n";
inline const std::string selftest_failed = "keyedsum: fatal error: self-test failed\n";
inline const std::string hyphen_key_warning =
    "keyedsum: warning: the key begins with '-'; write -- before such a key, or see --help\n";

// One whole-program run of keyedsum and everything it must write.
struct cli_case {
    const char *name;
    std::vector<std::string> args;
    std::string input; // standard input
    std::string out;
    std::string err;
    int status;
};

// Failure messages name the case, not the bytes of the record.
inline void PrintTo(const cli_case &c, std::ostream *os) {
    *os << c.name;
}

// Runs keyedsum in cwd with the options of before ahead of the case's
// arguments, and compares standard output, standard error and the status.
inline void expect_run(const cli_case &c, const std::string &cwd,
                       const std::vector<std::string> &before = {}) {
    std::vector<std::string> args = before;
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_options opts;
    opts.input = c.input;
    opts.cwd = cwd;
    const run_result r = run_program(KEYEDSUM_PATH, args, opts);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

#endif
