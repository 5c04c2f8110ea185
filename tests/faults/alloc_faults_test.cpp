// keyedsum with the Nth call of malloc failing, N = 1, 2, ... until the runs
// succeed because nothing is left to fail: binary output, key lengths from
// empty to hashed, standard input and several files. Every run must either
// print exactly the output of a run without faults, with status 0, or stop
// with the diagnostic of the allocation that failed and a non-zero status,
// having written only complete results of the inputs before it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults_util.h"
#include "run_program.h"

namespace {

#ifndef FAILING_MALLOC_PATH

TEST(allocation_failure, every_allocation) {
    GTEST_SKIP() << "no allocator shim in this build (the sanitizers own malloc)";
}

#else

struct scenario {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    bool binary;
    int inputs; // digests a complete run writes
};

void PrintTo(const scenario &s, std::ostream *os) {
    *os << s.name;
}

const std::string key64(64, 'k');
const std::string key65(65, 'k');
const std::string key200(200, 'k');

const scenario scenarios[] = {
    {"binary_two_files_key_64", {"--binary", key64, "a.txt", "sample.sexp"}, "", true, 2},
    {"text_stdin_empty_key", {""}, "abc", false, 1},
    {"binary_stdin_key_65", {"--binary", key65}, "abc", true, 1},
    {"text_three_files_key_200", {key200, "a.txt", "big", "sample.sexp"}, "", false, 3},
};

// S success, T self-test failure, and per input: O open, A context, H outer
// hash; ? anything else.
char classify(const run_result &r, const run_result &good, const scenario &s) {
    const std::string enomem = ": Cannot allocate memory\n";
    if (r.status == 0) return r.out == good.out && r.err.empty() ? 'S' : '?';
    if (r.status == 2)
        return r.err == "keyedsum: fatal error: self-test failed\n" && r.out.empty() ? 'T' : '?';
    // Only whole results of the inputs before the failure.
    const bool whole = s.binary ? r.out.size() % 32 == 0 : r.out.empty() || r.out.back() == '\n';
    if (r.status != 1 || !whole || good.out.compare(0, r.out.size(), r.out) != 0) return '?';
    if (r.err == "keyedsum: can't allocate context" + enomem) return 'A';
    if (r.err == "keyedsum: error computing HMAC" + enomem) return 'H';
    const std::string open_failure = "keyedsum: can't open `";
    if (r.err.compare(0, open_failure.size(), open_failure) == 0 &&
        r.err.size() > open_failure.size() + enomem.size() &&
        r.err.compare(r.err.size() - enomem.size(), enomem.size(), enomem) == 0)
        return 'O';
    return '?';
}

class allocation_failure : public testing::TestWithParam<scenario> {};

TEST_P(allocation_failure, every_allocation) {
    const scenario &s = GetParam();
    run_options plain;
    plain.input = s.input;
    plain.cwd = scratch_dir();
    const run_result good = run_program(KEYEDSUM_PATH, s.args, plain);
    ASSERT_EQ(good.status, 0) << good.err;
    const size_t results =
        s.binary ? good.out.size() / 32 : std::count(good.out.begin(), good.out.end(), '\n');
    ASSERT_EQ(results, static_cast<size_t>(s.inputs));

    // Allocations the C library can do without (stream buffers, the C++
    // runtime's emergency pool) fail silently and the run succeeds; once
    // every allocation of the run has been failed in turn, all runs do.
    std::string outcomes;
    int successes_in_a_row = 0;
    for (int n = 1; n <= 400 && successes_in_a_row < 8; ++n) {
        run_options opts = plain;
        opts.env = {{"LD_PRELOAD", FAILING_MALLOC_PATH},
                    {"KEYEDSUM_FAIL_MALLOC", std::to_string(n)}};
        run_result r = run_program(KEYEDSUM_PATH, s.args, opts);
        const char c = classify(r, good, s);
        outcomes += c;
        successes_in_a_row = c == 'S' ? successes_in_a_row + 1 : 0;
        EXPECT_NE(c, '?') << "N=" << n << " status " << r.status << "\nerr: " << r.err;
    }
    EXPECT_EQ(successes_in_a_row, 8) << outcomes;
    // The self-test's 14 allocations come first; then every input's context
    // and outer hash must each have failed once (and its file, if any).
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 'T'), 14) << outcomes;
    EXPECT_GE(std::count(outcomes.begin(), outcomes.end(), 'A'), s.inputs) << outcomes;
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 'H'), s.inputs) << outcomes;
}

INSTANTIATE_TEST_SUITE_P(faults, allocation_failure, testing::ValuesIn(scenarios),
                         [](const auto &info) { return std::string(info.param.name); });

#endif

} // namespace
