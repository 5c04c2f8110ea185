// keyedsum as a whole: command line, output formats, failures and statuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

// RFC 4231 test cases 1, 2, 6 and 7.
const std::string rfc_key1(20, '\x0b');
const std::string rfc_key6(131, '\xaa');
const std::string rfc_data7 =
    "This is a test using a larger than block-size key and a larger than "
    "block-size data. The key needs to be hashed before being used by the "
    "HMAC algorithm.";

const std::vector<cli_case> cases = {
    // No key: the usage line, and the self-test does not matter yet.
    {"no_arguments", {}, "", "", usage, 1},
    {"binary_alone", {"--binary"}, "", "", usage, 1},
    {"binary_twice", {"--binary", "--binary"}, "", "", usage, 1},
    {"double_dash_alone", {"--"}, "", "", usage, 1},
    {"binary_then_double_dash", {"--binary", "--"}, "", "", usage, 1},

    // --version wins over what follows it, and nothing after it is opened.
    {"version", {"--version"}, "", version_text, "", 0},
    {"version_after_binary", {"--binary", "--version", "key", "missing"}, "", version_text, "", 0},

    // What is a key and what is a file name.
    {"double_dash_makes_binary_the_key",
     {"--", "--binary"},
     sample_b_txt(),
     known::binary_key_b_txt + "\n"s,
     "",
     0},
    // Still the key, but keyedsum warns that it looks like an option.
    {"hyphen_key_then_two_files",
     {"-k", "a.txt", "b.txt"},
     "",
     line(known::hyphen_key_a_txt, "a.txt") + line(known::hyphen_key_b_txt, "b.txt"),
     hyphen_key_warning,
     0},
    {"binary_after_key_is_a_file", {"key", "--binary"}, "", line(known::a_txt, "--binary"), "", 0},
    {"version_after_key_is_a_file",
     {"key", "--version"},
     "",
     "",
     "keyedsum: can't open `--version': No such file or directory\n",
     1},
    {"dash_is_a_file_not_stdin", {"key", "-"}, "not read", line(known::dash, "-"), "", 0},
    {"empty_key", {"", "a.txt"}, "", line(known::empty_key_a_txt, "a.txt"), "", 0},
    {"empty_file", {"key", "empty"}, "", line(known::empty, "empty"), "", 0},
    {"file_of_several_chunks", {"key", "big"}, "", line(known::big, "big"), "", 0},

    // Standard input: one pass, no name, in either mode.
    {"stdin_text_rfc4231_case2",
     {"Jefe"},
     "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843\n",
     "",
     0},
    {"stdin_text_rfc4231_case6",
     {rfc_key6},
     "Test Using Larger Than Block-Size Key - Hash Key First",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54\n",
     "",
     0},
    {"stdin_binary_rfc4231_case1",
     {"--binary", rfc_key1},
     "Hi There",
     unhex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"),
     "",
     0},
    {"stdin_binary_rfc4231_case7",
     {"--binary", "--binary", rfc_key6},
     rfc_data7,
     unhex("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"),
     "",
     0},
    {"stdin_of_many_reads",
     {"key"},
     sample_big(100000),
     "5d7ae355d9d21126c943a8089d8b041479fd33aec2699a4da90d118aedb42de9\n",
     "",
     0},
    {"stdin_empty", {"key"}, "", known::empty + "\n"s, "", 0},

    // Several files: in command-line order, back to back in binary mode.
    {"three_files_binary",
     {"--binary", "key", "a.txt", "b.txt", "big"},
     "",
     unhex(known::a_txt) + unhex(known::b_txt) + unhex(known::big),
     "",
     0},
    {"same_file_twice",
     {"key", "a.txt", "a.txt"},
     "",
     line(known::a_txt, "a.txt") + line(known::a_txt, "a.txt"),
     "",
     0},

    // The first failure ends the run; what was finished before stays.
    {"second_of_three_missing",
     {"key", "a.txt", "missing", "b.txt"},
     "",
     line(known::a_txt, "a.txt"),
     "keyedsum: can't open `missing': No such file or directory\n",
     1},
    {"second_of_three_missing_binary",
     {"--binary", "key", "a.txt", "missing", "b.txt"},
     "",
     unhex(known::a_txt),
     "keyedsum: can't open `missing': No such file or directory\n",
     1},
};

CLI_TABLE(cli, output_diagnostics_and_status, cases, expect_run(GetParam(), sample_dir()));

// Diagnostics name the program by the last component of argv[0].
TEST(program_name_in_diagnostics, last_path_component) {
    for (const char *argv0 : {"/usr/local/bin/hmacsum", "./hmacsum", "hmacsum"}) {
        run_options opts;
        opts.argv0 = argv0;
        opts.cwd = sample_dir();
        run_result usage_run = run_program(KEYEDSUM_PATH, {}, opts);
        EXPECT_EQ(usage_run.err, "usage: hmacsum [--binary] key [filename]\n") << argv0;
        EXPECT_EQ(usage_run.status, 1);
        run_result open_run = run_program(KEYEDSUM_PATH, {"key", "missing"}, opts);
        EXPECT_EQ(open_run.err, "hmacsum: can't open `missing': No such file or directory\n")
            << argv0;
        EXPECT_EQ(open_run.status, 1);
        // The version text keeps its fixed name.
        EXPECT_EQ(run_program(KEYEDSUM_PATH, {"--version"}, opts).out, version_text);
    }
}

} // namespace
