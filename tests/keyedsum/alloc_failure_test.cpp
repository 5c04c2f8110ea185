// keyedsum run with a preloaded malloc that fails the Nth call, for every N
// in turn, until the runs succeed because nothing is left to fail: binary
// and text output, key lengths from empty to hashed, standard input, several
// files, several jobs and check mode.  Each run must end in one of the
// outcomes the order of calls allows -- the self-test failure while the
// vectors run, then per input the open, creation and finalization
// diagnostics -- having written only whole results of the inputs before
// the failure, or succeed with the full output (an allocation the C library
// can do without, such as the buffer of standard output, fails silently).
// Never a wrong digest, never success with output missing.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

#ifndef FAILING_MALLOC_PATH

TEST(allocation_failure, each_malloc_in_turn) {
    GTEST_SKIP() << "no allocator shim in this build (the sanitizers own malloc)";
}

#else

enum class output { text, binary, verdicts };

struct scenario {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    output kind;
    std::string out;     // what a run without failure writes
    int inputs;          // files hashed; each context and outer hash fails once
    const char *pattern; // outcome letters for N = 1, 2, ...; null: any order
    int settled = 8;     // successes in a row that end the sweep
};

// Whatever was written before a failure is whole results of a full run, in
// check mode with "FAILED open or read" for a file whose open failed.
bool whole_results(const scenario &s, const std::string &out) {
    if (s.kind == output::binary)
        return out.size() % 32 == 0 && s.out.compare(0, out.size(), out) == 0;
    if (s.kind == output::text)
        return (out.empty() || out.back() == '\n') && s.out.compare(0, out.size(), out) == 0;
    size_t at = 0, full_at = 0;
    while (at < out.size()) {
        const size_t lf = out.find('\n', at), full_lf = s.out.find('\n', full_at);
        if (lf == std::string::npos || full_lf == std::string::npos) return false;
        const std::string got = out.substr(at, lf - at);
        const std::string full = s.out.substr(full_at, full_lf - full_at);
        const std::string name = full.substr(0, full.rfind(": "));
        if (got != full && got != name + ": FAILED open or read") return false;
        at = lf + 1;
        full_at = full_lf + 1;
    }
    return true;
}

// S success, T self-test failure, and per input: O can't open, A can't
// allocate context, H error computing HMAC; ? anything else.
char classify(const run_result &r, const scenario &s) {
    const std::string enomem = ": Cannot allocate memory\n";
    if (r.status == 0) return r.out == s.out && r.err.empty() ? 'S' : '?';
    if (r.status == 2) return r.err == selftest_failed && r.out.empty() ? 'T' : '?';
    if (r.status != 1 || !whole_results(s, r.out)) return '?';
    // Check mode goes on after a file it cannot open and sums up at the end.
    std::string err = r.err;
    if (s.kind == output::verdicts)
        err = std::regex_replace(err, std::regex("keyedsum: WARNING: .*\n"), "");
    if (err == "keyedsum: can't allocate context" + enomem) return 'A';
    if (err == "keyedsum: error computing HMAC" + enomem) return 'H';
    static const std::regex open_failure(
        "(keyedsum: can't open `[^']*': Cannot allocate memory\n)+");
    if (std::regex_match(err, open_failure)) return 'O';
    return '?';
}

const std::string key64(64, 'k');
const std::string key65(65, 'k');
const std::string key200(200, 'k');
const std::string rfc4231_key6(131, '\xaa');
const std::string two_lines = line(known::a_txt, "a.txt") + line(known::b_txt, "b.txt");

// The self-test makes 14 allocations: a context and an outer-hash context
// per vector, and a key-hashing context for the two vectors with a 131-byte
// key; a failure of any of them is "can't allocate context", A.  Where the expected output is not
// spelled out, it is that of a run without the shim.
const scenario scenarios[] = {
    {"stdin", {"key"}, "abc", output::text, known::a_txt + "\n"s, 1, "S*A{15}HS+"},
    {"stdin_long_key",
     {rfc4231_key6},
     "Test Using Larger Than Block-Size Key - Hash Key First",
     output::text,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54\n",
     1,
     "S*A{16}HS+"},
    {"two_files", {"key", "a.txt", "b.txt"}, "", output::text, two_lines, 2, "S*A{15}HS?AHS+"},
    {"text_stdin_empty_key", {""}, "abc", output::text, "", 1, nullptr},
    {"binary_stdin_key_65", {"--binary", key65}, "abc", output::binary, "", 1, nullptr},
    {"binary_two_files_key_64",
     {"--binary", key64, "a.txt", "sample.sexp"},
     "",
     output::binary,
     "",
     2,
     nullptr},
    {"text_three_files_key_200",
     {key200, "a.txt", "big.sexp", "sample.sexp"},
     "",
     output::text,
     "",
     3,
     nullptr},
    // With several jobs the threads allocate in any order, so only the kinds
    // of outcome are fixed: after the self-test, the runner's own
    // allocations and those of each worker as it starts, which cost the run
    // workers but not its output, then contexts and outer hashes in
    // whichever thread.
    {"four_jobs",
     {"--jobs=4", "key", "a.txt", "b.txt", "big", "empty", "a.txt"},
     "",
     output::text,
     two_lines + line(known::big, "big") + line(known::empty, "empty") +
         line(known::a_txt, "a.txt"),
     0,
     "S*A{14}S+[AHS]*S{20}",
     20},
    // Check mode goes on after a listed file that fails to open, so a failed
    // allocation there costs that file a "FAILED open or read" line; a failed
    // context or outer hash ends the run.  A file is never reported as
    // matching or mismatching on a failed computation; with --jobs=4 neither,
    // whichever thread the allocation fails in.
    {"check",
     {"--check", "key"},
     two_lines,
     output::verdicts,
     "a.txt: OK\nb.txt: OK\n",
     2,
     "S*A{15}HS*AHS+"},
    {"check_four_jobs",
     {"--jobs=4", "--check", "key"},
     two_lines,
     output::verdicts,
     "a.txt: OK\nb.txt: OK\n",
     0,
     nullptr,
     20},
};

void PrintTo(const scenario &s, std::ostream *os) {
    *os << s.name;
}

class allocation_failure : public testing::TestWithParam<scenario> {};

TEST_P(allocation_failure, each_malloc_in_turn) {
    scenario s = GetParam();
    run_options plain;
    plain.input = s.input;
    plain.cwd = sample_dir();
    const run_result good = run_program(KEYEDSUM_PATH, s.args, plain);
    ASSERT_EQ(good.status, 0) << good.err;
    if (s.out.empty())
        s.out = good.out;
    else
        ASSERT_EQ(good.out, s.out);

    std::string outcomes;
    int successes_in_a_row = 0;
    for (int n = 1; n <= 400 && successes_in_a_row < s.settled; ++n) {
        run_options opts = plain;
        opts.env = {{"LD_PRELOAD", FAILING_MALLOC_PATH},
                    {"KEYEDSUM_FAIL_MALLOC", std::to_string(n)}};
        const run_result r = run_program(KEYEDSUM_PATH, s.args, opts);
        const char c = classify(r, s);
        outcomes += c;
        successes_in_a_row = c == 'S' ? successes_in_a_row + 1 : 0;
        EXPECT_NE(c, '?') << "N=" << n << " status " << r.status << "\nout: " << r.out
                          << "\nerr: " << r.err;
    }
    EXPECT_EQ(successes_in_a_row, s.settled) << outcomes;
    // The self-test's 14 allocations come first, each failure of one the
    // same as an input's; then every input's context and outer hash must
    // each have failed once (and its file, if any).  Short memory is never
    // taken for a wrong answer.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 'T'), 0) << outcomes;
    EXPECT_GE(std::count(outcomes.begin(), outcomes.end(), 'A'), 14 + s.inputs) << outcomes;
    if (s.inputs > 0) {
        EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), 'H'), s.inputs) << outcomes;
    }
    if (s.pattern) {
        EXPECT_TRUE(std::regex_match(outcomes, std::regex(s.pattern)))
            << outcomes << " does not match " << s.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(, allocation_failure, testing::ValuesIn(scenarios), case_name);

#endif

} // namespace
