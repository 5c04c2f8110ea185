// keyedsum run with a preloaded malloc that fails the Nth call, for every N
// in turn.  Each run must end in one of the outcomes the order of calls
// allows -- the self-test failure while the vectors run, then per input the
// open, creation and finalization diagnostics -- or succeed with the full
// output (an allocation the C library can do without, such as the buffer of
// standard output).  Never a wrong digest, never success with output missing.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

#ifdef TARNWICK_SANITIZE

TEST(allocation_failure, each_malloc_in_turn) {
    GTEST_SKIP() << "the sanitizer runtime owns malloc";
}

#else

struct scenario {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    std::string out;     // the complete output of a run without failure
    const char *pattern; // outcome letters for N = 1, 2, ...
};

// One letter per run: S success, T self-test failure, O can't open,
// A can't allocate context, H error computing HMAC, J the jobs could not be
// started, ? anything else.
char classify(const run_result &r, const scenario &s) {
    const std::string enomem = ": Cannot allocate memory\n";
    if (r.status == 0) return r.out == s.out && r.err.empty() ? 'S' : '?';
    // Whatever was written before a failure is whole lines of the full run.
    bool prefix =
        s.out.compare(0, r.out.size(), r.out) == 0 && (r.out.empty() || r.out.back() == '\n');
    if (r.status == 2) return r.err == selftest_failed && r.out.empty() ? 'T' : '?';
    if (r.status != 1 || !prefix) return '?';
    if (r.err == "keyedsum: can't allocate context" + enomem) return 'A';
    if (r.err == "keyedsum: error computing HMAC" + enomem) return 'H';
    if (r.err == "keyedsum: can't start 4 jobs" + enomem && r.out.empty()) return 'J';
    std::smatch m;
    static const std::regex open_failure("keyedsum: can't open `[^']*': Cannot allocate memory\n");
    if (std::regex_match(r.err, m, open_failure)) return 'O';
    return '?';
}

TEST(allocation_failure, each_malloc_in_turn) {
    // The self-test makes 14 allocations: a context and an outer-hash
    // context per vector, and a key-hashing context for the two vectors
    // with a 131-byte key.
    const std::vector<scenario> scenarios = {
        {"stdin", {"key"}, "abc", known::a_txt + std::string("\n"), "S*T{14}AHS+"},
        {"stdin_long_key",
         {std::string(131, '\xaa')},
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54\n",
         "S*T{14}AAHS+"},
        {"two_files",
         {"key", "a.txt", "b.txt"},
         "",
         known::a_txt + std::string("  a.txt\n") + known::b_txt + "  b.txt\n",
         "S*T{14}AHS?AHS+"},
        // With several jobs the threads allocate in any order, so only the
        // kinds of outcome are fixed: after the self-test, the runner's own
        // allocations, then contexts and outer hashes in whichever thread.
        {"four_jobs",
         {"--jobs=4", "key", "a.txt", "b.txt", "big", "empty", "a.txt"},
         "",
         known::a_txt + std::string("  a.txt\n") + known::b_txt + "  b.txt\n" + known::big +
             "  big\n" + known::empty + "  empty\n" + known::a_txt + "  a.txt\n",
         "S*T{14}J+[AHS]*S{20}"},
    };
    for (const scenario &s : scenarios) {
        std::string outcomes;
        for (int n = 1; n <= 80; ++n) {
            run_options opts;
            opts.input = s.input;
            opts.cwd = sample_dir();
            opts.env = {{"LD_PRELOAD", FAILING_MALLOC_PATH},
                        {"KEYEDSUM_FAIL_MALLOC", std::to_string(n)}};
            run_result r = run_program(KEYEDSUM_PATH, s.args, opts);
            char c = classify(r, s);
            outcomes += c;
            EXPECT_NE(c, '?') << s.name << " N=" << n << " status " << r.status
                              << "\nout: " << r.out << "\nerr: " << r.err;
        }
        EXPECT_TRUE(std::regex_match(outcomes, std::regex(s.pattern)))
            << s.name << ": " << outcomes << " does not match " << s.pattern;
    }
}

// Check mode goes on after a listed file that fails, so a failed
// allocation there costs that file a "FAILED open or read" line, and a
// failed context or outer hash ends the run.  A file is never reported as
// matching or mismatching on a failed computation; with --jobs=4 neither,
// whichever thread the allocation fails in.
TEST(allocation_failure, each_malloc_in_turn_check_mode) {
    const std::string list = known::a_txt + "  a.txt\n"s + known::b_txt + "  b.txt\n";
    const std::vector<std::string> full = {"a.txt: OK", "b.txt: OK"};
    for (const auto &arguments : {std::vector<std::string>{"--check", "key"},
                                  std::vector<std::string>{"--jobs=4", "--check", "key"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        bool succeeded = false; // the last run, when nothing was left to fail
        for (int n = 1; n <= 50; ++n) {
            run_options opts;
            opts.input = list;
            opts.cwd = sample_dir();
            opts.env = {{"LD_PRELOAD", FAILING_MALLOC_PATH},
                        {"KEYEDSUM_FAIL_MALLOC", std::to_string(n)}};
            run_result r = run_program(KEYEDSUM_PATH, arguments, opts);
            SCOPED_TRACE("N=" + std::to_string(n) + "\nout: " + r.out + "\nerr: " + r.err);
            if (r.status == 0) {
                EXPECT_EQ(r.out, "a.txt: OK\nb.txt: OK\n");
                EXPECT_EQ(r.err, "");
                succeeded = true;
                continue;
            }
            succeeded = false;
            if (r.status == 2) {
                EXPECT_EQ(r.err, selftest_failed);
                continue;
            }
            ASSERT_EQ(r.status, 1);
            EXPECT_NE(r.err, "");
            size_t at = 0, line = 0;
            while (at < r.out.size()) {
                const size_t lf = r.out.find('\n', at);
                ASSERT_NE(lf, std::string::npos);
                const std::string got = r.out.substr(at, lf - at);
                ASSERT_LT(line, full.size());
                const std::string name = full[line].substr(0, 5);
                EXPECT_TRUE(got == full[line] || got == name + ": FAILED open or read") << got;
                at = lf + 1;
                ++line;
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

#endif

} // namespace
