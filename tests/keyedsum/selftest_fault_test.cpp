// A test build of keyedsum whose digest interface is wrapped (see
// fault_engine.cpp) shows that the self-test refuses a faulty engine before
// any input is opened, and that every context it made is released.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

std::string log_path() {
    return sample_dir() + "/fault.log";
}

run_result run_faulty(const std::string &fault, const std::vector<std::string> &args) {
    std::remove(log_path().c_str());
    run_options opts;
    opts.argv0 = "keyedsum";
    opts.cwd = sample_dir();
    opts.env = {{"KEYEDSUM_FAULT", fault}, {"KEYEDSUM_FAULT_LOG", log_path()}};
    return run_program(KEYEDSUM_FAULTY_PATH, args, opts);
}

std::vector<std::string> selftest_faults() {
    std::vector<std::string> faults;
    for (int row = 1; row <= 6; ++row) {
        for (int byte : {0, 13, 31})
            faults.push_back("flip " + std::to_string(row) + " " + std::to_string(byte));
        for (int length : {0, 31, 33, 64})
            faults.push_back("length " + std::to_string(row) + " " + std::to_string(length));
    }
    faults.push_back("padkey");
    return faults;
}

std::vector<std::string> selftest_alloc_faults() {
    std::vector<std::string> faults;
    for (int row = 1; row <= 6; ++row) {
        faults.push_back("nullfinal " + std::to_string(row));
        faults.push_back("nullnew " + std::to_string(row));
    }
    return faults;
}

std::string fault_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (c == ' ') c = '_';
    return name;
}

void expect_all_released() {
    const context_log log = read_context_log(log_path());
    ASSERT_TRUE(log.read) << log.text;
    EXPECT_EQ(log.created, log.released) << log.text;
    EXPECT_LE(log.peak, 1) << log.text;
}

class selftest_fault : public testing::TestWithParam<std::string> {};

TEST_P(selftest_fault, ends_the_run_with_status_2_before_input) {
    // The named file does not exist: a failure to open it would show that
    // input was touched before the self-test had passed.
    run_result r = run_faulty(GetParam(), {"key", "missing"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, selftest_failed);
    EXPECT_EQ(r.status, 2);
    expect_all_released();
}

INSTANTIATE_TEST_SUITE_P(, selftest_fault, testing::ValuesIn(selftest_faults()), fault_name);

// A context the self-test cannot make (or finalize, which makes the outer
// hash's) is short memory, not a wrong answer: the driver's message for it,
// status 1, still before any input.
class selftest_alloc_fault : public testing::TestWithParam<std::string> {};

TEST_P(selftest_alloc_fault, is_the_allocation_failure_before_input) {
    run_result r = run_faulty(GetParam(), {"key", "missing"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keyedsum: can't allocate context: Cannot allocate memory\n");
    EXPECT_EQ(r.status, 1);
    expect_all_released();
}

INSTANTIATE_TEST_SUITE_P(, selftest_alloc_fault, testing::ValuesIn(selftest_alloc_faults()),
                         fault_name);

// Check mode and a key file change nothing of that: the self-test still
// comes before any list or listed file is opened.
TEST(selftest_fault_check, before_any_list_is_read) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--check", "key", "missing"},
          std::vector<std::string>{"--check", "--key-file=a.txt", "missing"},
          std::vector<std::string>{"--keep-going", "--key-file=a.txt", "missing"}}) {
        run_result r = run_faulty("flip 3 7", args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
        EXPECT_EQ(r.err, selftest_failed) << testing::PrintToString(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    }
}

// A word in front of the key that is no option ends the run before the
// self-test, so that no context is ever made, and before any input.
TEST(selftest_fault_options, usage_errors_come_before_it) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--chek", "key", "a.txt"},
          std::vector<std::string>{"--check=a.txt", "key"}, std::vector<std::string>{"--key-file"},
          std::vector<std::string>{"--jobs"}}) {
        run_result r = run_faulty("flip 3 7", args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
        EXPECT_EQ(r.err.rfind("keyedsum: ", 0), 0u) << r.err;
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(read_file(log_path()), "created 0 released 0 peak 0\n")
            << testing::PrintToString(args);
    }
}

// Without a fault the wrapped build behaves like keyedsum: the wrapping
// itself is not what fails above.  One context at a time, all released.
TEST(selftest_fault_baseline, wrapped_build_passes) {
    run_result r = run_faulty("", {"key", "a.txt", "b.txt"});
    EXPECT_EQ(r.out, known::a_txt + std::string("  a.txt\n") + known::b_txt + "  b.txt\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(log_path()), "created 8 released 8 peak 1\n");
}

// Past the six vectors the same faults reach the driver's own diagnostics,
// with the error text the failed allocation left.
TEST(driver_fault, creation_and_finalization_failures) {
    struct {
        const char *fault;
        std::string out;
        const char *err;
    } cases[] = {
        {"nullnew 7", "", "keyedsum: can't allocate context: Cannot allocate memory\n"},
        {"nullfinal 7", "", "keyedsum: error computing HMAC: Cannot allocate memory\n"},
        {"nullnew 8", known::a_txt + std::string("  a.txt\n"),
         "keyedsum: can't allocate context: Cannot allocate memory\n"},
        {"nullfinal 8", known::a_txt + std::string("  a.txt\n"),
         "keyedsum: error computing HMAC: Cannot allocate memory\n"},
    };
    for (const auto &c : cases) {
        run_result r = run_faulty(c.fault, {"key", "a.txt", "b.txt"});
        EXPECT_EQ(r.out, c.out) << c.fault;
        EXPECT_EQ(r.err, c.err) << c.fault;
        EXPECT_EQ(r.status, 1) << c.fault;
        // The context in hand is released (its outer padded key wiped) on
        // the way out as well.
        const context_log log = read_context_log(log_path());
        ASSERT_TRUE(log.read) << log.text;
        EXPECT_EQ(log.created, log.released) << c.fault;
        EXPECT_EQ(log.peak, 1) << c.fault;
    }
}

} // namespace
