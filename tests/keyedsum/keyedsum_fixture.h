// Shared pieces of the keyedsum tests: the sample files with their known
// answers, run_program, and the fixed texts keyedsum prints.
#ifndef KEYEDSUM_FIXTURE_H
#define KEYEDSUM_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "cli_case.h"
#include "run_program.h"
#include "samples.h"

// The version text, the usage line, the self-test failure and the other
// fixed texts as keyedsum prints them.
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
inline const std::string try_help = "Try 'keyedsum --help' for more information.\n";

// A usage error: its message, then the pointer to --help.
inline std::string usage_error(const std::string &message) {
    return "keyedsum: " + message + "\n" + try_help;
}

// A digest line of the default form.
inline std::string line(const std::string &digest, const std::string &name) {
    return digest + "  " + name + "\n";
}

// What the test build (fault_engine.cpp) writes at exit where
// KEYEDSUM_FAULT_LOG says: the contexts created and released, and the most
// alive at once.
struct context_log {
    std::string text;  // the log as it stands, for failure messages
    bool read = false; // it holds the counts
    int created = -1, released = -2, peak = -1;
};

inline context_log read_context_log(const std::string &path) {
    context_log log;
    log.text = read_file(path);
    log.read = sscanf(log.text.c_str(), "created %d released %d peak %d", &log.created,
                      &log.released, &log.peak) == 3;
    return log;
}

// Runs keyedsum in cwd with the options of before ahead of the case's
// arguments, and compares standard output, standard error and the status.
inline void expect_run(const cli_case &c, const std::string &cwd,
                       const std::vector<std::string> &before = {}) {
    expect_cli_run(KEYEDSUM_PATH, c, cwd, before);
}

#endif
