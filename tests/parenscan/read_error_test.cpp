// A read that fails part way, in-process: the --check line names the input
// at the place where reading stopped, in the input as written, after what
// the end of the input leaves open; without --check the diagnostic keeps
// its text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "case_name.h"
#include "scan_runner.h"

namespace {

const std::string eio = strerror(EIO);

struct read_error_case {
    const char *name;
    std::string input;
    long fails_after;
    int assume_hex;
    std::string lines;
};

void PrintTo(const read_error_case &c, std::ostream *os) {
    *os << c.name;
}

const read_error_case cases[] = {
    {"at_the_start", "(a)", 0, 0, "f:1:1: error: error reading input: " + eio + " (byte 0)\n"},
    {"after_a_line_feed", "(1:a\n(", 6, 0,
     "f:2:1: error: input ends inside a list (byte 5)\n"
     "f:2:2: error: error reading input: " +
         eio + " (byte 6)\n"},
    // Past a block of 64 KiB, where the lines are counted block by block.
    {"past_a_block", std::string(70000, '\n') + "ab", 70001, 0,
     "f:70001:2: error: error reading input: " + eio + " (byte 70001)\n"},
    // In a hex dump: after the last character read, the offset in decoded
    // bytes.
    {"hex_dump", "28\n29 28 2", 9, 1,
     "f:2:4: error: input ends inside a list (byte 2)\n"
     "f:2:7: error: error reading input: " +
         eio + " (byte 3)\n"},
};

class read_error : public testing::TestWithParam<read_error_case> {};
TEST_P(read_error, check_line_and_diagnostic) {
    const read_error_case &c = GetParam();
    scan_options o;
    o.assume_hex = c.assume_hex;
    o.read_fails_after = c.fails_after;
    o.strict = 1;
    o.check = "f";
    scan_result checked = run_scan(c.input, o);
    EXPECT_EQ(checked.out, c.lines);
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.result, -1);

    o.check = nullptr;
    scan_result dumped = run_scan(c.input, o);
    EXPECT_EQ(dumped.err, "parenscan: error reading input: " + eio + "\n\n");
    EXPECT_EQ(dumped.result, -1);
}
INSTANTIATE_TEST_SUITE_P(, read_error, testing::ValuesIn(cases), case_name);

} // namespace
