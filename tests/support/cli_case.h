// One whole-program run and everything it must write, as the tables of both
// programs' command-line tests give it.
#ifndef TARNWICK_CLI_CASE_H
#define TARNWICK_CLI_CASE_H

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "run_program.h"

struct cli_case {
    const char *name;
    std::vector<std::string> args; // argv[0] excluded
    std::string input;             // standard input
    std::string out;
    std::string err;
    int status;
};

// Failure messages name the case, not the bytes of the record.
inline void PrintTo(const cli_case &c, std::ostream *os) {
    *os << c.name;
}

// Runs program in cwd with the arguments of before ahead of the case's, and
// compares standard output, standard error and the status.
inline void expect_cli_run(const std::string &program, const cli_case &c, const std::string &cwd,
                           const std::vector<std::string> &before = {}) {
    std::vector<std::string> args = before;
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_options opts;
    opts.input = c.input;
    opts.cwd = cwd;
    const run_result r = run_program(program, args, opts);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// A table of cli_case rows as a suite of its own, with one test that runs
// each row by the statement run (GetParam() is the row): ctest shows
// program.suite.test/row.
#define CLI_TABLE(suite, test, table, run)                                                         \
    class suite : public testing::TestWithParam<cli_case> {};                                      \
    TEST_P(suite, test) {                                                                          \
        run;                                                                                       \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::ValuesIn(table), case_name)

#endif
