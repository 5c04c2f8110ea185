// Whole-program runs of parenscan: standard output, standard error and exit
// status compared in full.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "run_program.h"

namespace {

const std::string parenscan = PARENSCAN_PATH;
const std::string data_dir = PARENSCAN_DATA_DIR;

const std::string version_text = "parenscan (Tarnwick) 1.5.2\n"
                                 "Copyright (C) 2026 the Tarnwick authors.\n"
                                 "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                 "This is free software: you are free to change and "
                                 "redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.\n";

const std::string help_text = "\n"
                              "Usage: parenscan [OPTIONS] [file]\n"
                              "Debug tool for S-expressions\n"
                              "\n"
                              "  --decimal     Print offsets using decimal notation\n"
                              "  --assume-hex  Assume input is a hex dump\n"
                              "  --advanced    Print file in advanced format\n"
                              "  --verbose     Show what we are doing\n"
                              "  --version     Print version of the program and exit\n"
                              "  --help        Display this help and exit\n"
                              "\n"
                              "Report bugs to <bugs@tarnwick.example.org>.\n";

const std::string usage_text = "usage: parenscan [OPTIONS] [file]\n"
                               "       (use --help to display options)\n";

struct cli_case {
    const char *name;
    std::vector<std::string> args; // file names are relative to the data directory
    std::string input;
    std::string out;
    std::string err;
    int status;
};

// Test names say which case failed; the bytes of the record do not.
void PrintTo(const cli_case &c, std::ostream *os) {
    *os << c.name;
}

// The rows of "(3:abc)(3:def)(1:x)\n".
const std::string abc_rows =
    "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
    "00000010  3a 78 29 0a                                       |:x).|\n";

const std::string bang_verbose =
    "00000000  28                                                |(|\n"
    "          ^ open\n"
    "00000001     29                                             | )|\n"
    "             ^ close\n"
    "00000002        21                                          |  !|\n"
    "                ^                                              ^\n"
    "          Error: bad character detected\n"
    "00000003           28                                       |   (|\n"
    "                   ^ open\n"
    "00000004              29                                    |    )|\n"
    "                      ^ close\n"
    "00000005                                                    |     |\n";

const std::string bang_plain =
    "00000000  28 29 21                                          |()!|\n"
    "                ^                                              ^\n"
    "          Error: bad character detected\n"
    "00000003           28 29                                    |   ()|\n";

const cli_case worked_examples[] = {
    {"rows", {}, "(3:abc)(3:def)(1:x)\n", abc_rows, "", 0},
    {"rows_decimal",
     {"--decimal"},
     "(3:abc)(3:def)(1:x)\n",
     "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
     "00000016  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    {"error", {}, "()!()", bang_plain, "", 0},
    {"error_and_events", {"--verbose"}, "()!()", bang_verbose, "", 0},
    {"token_echo",
     {},
     "(ab)",
     "ab00000000  28 61 62 29                                       |(ab)|\n",
     "",
     0},
    {"caret_under_last_position",
     {},
     "(3:abc)(3:def)(!)",
     "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 21  |(3:abc)(3:def)(!|\n"
     "                                                        ^                   ^\n"
     "          Error: bad character detected\n"
     "00000010                                                    |                |\n"
     "00000010  29                                                |)|\n",
     "",
     0},
};

const cli_case option_cases[] = {
    {"version", {"--version"}, "", version_text, "", 0},
    {"help", {"--help"}, "", version_text + help_text, "", 0},
    {"version_ends_option_parsing", {"--verbose", "--version", "missing"}, "", version_text, "", 0},
    {"help_before_bad_option", {"--help", "--bogus"}, "", version_text + help_text, "", 0},
    {"unknown_option", {"--verbose", "--bogus"}, "()", "", usage_text, 1},
    {"options_compared_whole", {"--verb"}, "()", "", usage_text, 1},
    {"options_case_sensitive", {"--Version"}, "", "", usage_text, 1},
    {"only_options_read_stdin", {"--decimal", "--advanced"}, "()!()", bang_plain, "", 0},
    {"double_hyphen_then_stdin", {"--verbose", "--"}, "()!()", bang_verbose, "", 0},
    {"advanced_silences_events", {"--verbose", "--advanced"}, "()!()", bang_plain, "", 0},
    {"advanced_before_verbose", {"--advanced", "--verbose"}, "()!()", bang_plain, "", 0},
    {"option_after_double_hyphen_is_file",
     {"--", "--verbose"},
     "",
     "",
     "parenscan: can't open `--verbose': No such file or directory\n\n",
     1},
    {"option_after_file_is_file",
     {"abc.sexp", "--decimal"},
     "",
     abc_rows,
     "parenscan: can't open `--decimal': No such file or directory\n\n",
     1},
    {"lone_hyphen_is_file",
     {"-"},
     "()",
     "",
     "parenscan: can't open `-': No such file or directory\n\n",
     1},
    {"single_hyphen_word_is_file",
     {"-x"},
     "",
     "",
     "parenscan: can't open `-x': No such file or directory\n\n",
     1},
};

const cli_case file_cases[] = {
    {"file", {"abc.sexp"}, "", abc_rows, "", 0},
    {"empty_file", {"empty"}, "", "", "", 0},
    {"empty_stdin", {}, "", "", "", 0},
    {"missing_then_present",
     {"missing", "abc.sexp"},
     "",
     abc_rows,
     "parenscan: can't open `missing': No such file or directory\n\n",
     1},
    // The second file goes on from offset 0x14, but at position 0.
    {"offsets_run_on_across_files",
     {"abc.sexp", "abc.sexp"},
     "",
     abc_rows + "00000014  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
                "00000024  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    // Scanner state does not carry over: the first file ends inside a
    // string, the second starts in the initial state.
    {"each_file_starts_fresh",
     {"--verbose", "open-string", "bang"},
     "",
     "00000000  22                                                |\"|\n"
     "          ^ beginstring\n"
     "00000001     28                                             | (|\n"
     "00000002  21                                                |!|\n"
     "          ^                                                  ^\n"
     "          Error: bad character detected\n"
     "00000003                                                    | |\n",
     "",
     0},
    {"sixteen_bytes",
     {},
     "14:aaaaaaaaaaaaa",
     "00000000  31 34 3a 61 61 61 61 61  61 61 61 61 61 61 61 61  |14:aaaaaaaaaaaaa|\n",
     "",
     0},
    {"seventeen_bytes",
     {},
     "14:aaaaaaaaaaaaaa",
     "00000000  31 34 3a 61 61 61 61 61  61 61 61 61 61 61 61 61  |14:aaaaaaaaaaaaa|\n"
     "00000010  61                                                |a|\n",
     "",
     0},
    {"byte_255_is_a_byte",
     {},
     "1:\xff()",
     "00000000  31 3a ff 28 29                                    |1:.()|\n",
     "",
     0},
    // An error and an event on one byte: the event's caret comes after an
    // all-blank row that holds the offset of the next byte.
    {"two_carets_on_one_byte",
     {"--verbose"},
     "[(x",
     "00000000  5b 28                                             |[(|\n"
     "             ^                                                ^\n"
     "          Error: unmatched display hint\n"
     "00000002                                                    |  |\n"
     "             ^ open\n"
     "x00000002        78                                          |  x|\n",
     "",
     0},
    {"overflowing_length",
     {},
     "4294967296:",
     "00000000  34 32 39 34 39 36 37 32  39 36                    |4294967296|\n"
     "                                      ^                               ^\n"
     "          Error: overflow in data length\n"
     ":0000000a                                 3a                 |          :|\n",
     "",
     0},
    {"largest_length_verbose",
     {"--verbose"},
     "4294967295:a",
     "00000000  34 32 39 34 39 36 37 32  39 35 3a 61              |4294967295:a|\n"
     "                                            ^ begindata\n"
     "0000000c                                                    |            |\n",
     "",
     0},
};

const cli_case hex_input_cases[] = {
    {"pairs",
     {"--assume-hex"},
     "28 29\n",
     "00000000  28 29                                             |()|\n",
     "",
     0},
    {"whitespace_only", {"--assume-hex"}, " \n\t\r ", "", "", 0},
    {"pair_split_over_lines",
     {"--assume-hex"},
     "4\n1",
     "A00000000  41                                                |A|\n",
     "",
     0},
    {"mixed_case",
     {"--assume-hex"},
     "3A3a",
     "::00000000  3a 3a                                             |::|\n",
     "",
     0},
    {"odd_number_of_digits",
     {"--assume-hex"},
     "28 29 2",
     "00000000  28 29                                             |()|\n",
     "parenscan: error reading second hex nibble\n\n",
     0},
    {"colon_between_pairs",
     {"--assume-hex"},
     "28:29",
     "00000000  28                                                |(|\n",
     "parenscan: non hex-digit encountered\n\n",
     0},
    {"vertical_tab_between_pairs",
     {"--assume-hex"},
     "28\v29",
     "00000000  28                                                |(|\n",
     "parenscan: non hex-digit encountered\n\n",
     0},
    {"bad_second_digit",
     {"--assume-hex"},
     "282g29",
     "00000000  28                                                |(|\n",
     "parenscan: second hex nibble is not a hex-digit\n\n",
     0},
    // Decoding stops one stream only; the next file is read.
    {"bad_dump_then_next_file",
     {"--assume-hex", "bad.hex", "close.hex"},
     "",
     "00000000  28                                                |(|\n"
     "00000001  29                                                |)|\n",
     "parenscan: non hex-digit encountered\n\n",
     0},
};

// Mixed readable input with every literal form.
const std::string mixed = "(\"a\\x41\\101\\q\" #616# |YWJj| 3\"xy\")";

const cli_case literal_cases[] = {
    {"mixed_plain",
     {},
     mixed,
     "00000000  28 22 61 5c 78 34 31 5c  31 30 31 5c 71           |(\"a\\x41\\101\\q|\n"
     "                                               ^                         ^\n"
     "          Error: invalid escape sequence\n"
     "0000000d                                          22 20 23  |             \" #|\n"
     "00000010  36 31 36 23                                       |616#|\n"
     "                   ^                                            ^\n"
     "          Error: odd number of hex digits\n"
     "00000014              20 7c 59 57  4a 6a 7c 20 33 22 78 79  |     .YWJj. 3\"xy|\n"
     "00000020  22 29                                             |\")|\n",
     "",
     0},
    {"literals_verbose",
     {"--verbose"},
     "#6g# |Y|",
     "00000000  23                                                |#|\n"
     "          ^ beginhex\n"
     "00000001     36 67                                          | 6g|\n"
     "                ^                                              ^\n"
     "          Error: bad hex character\n"
     "00000003           23                                       |   #|\n"
     "                   ^                                            ^\n"
     "          Error: odd number of hex digits\n"
     "00000004                                                    |    |\n"
     "                   ^ endhex\n"
     "00000004              20 7c                                 |     .|\n"
     "                         ^ beginbase64\n"
     "00000006                    59 7c                           |      Y.|\n"
     "                               ^ endbase64\n"
     "00000008                                                    |        |\n",
     "",
     0},
    {"literals_advanced",
     {"--verbose", "--advanced"},
     "3\"a\\8\" |Y|",
     "00000000  33 22 61 5c 38                                    |3\"a\\8|\n"
     "                      ^                                          ^\n"
     "          Error: invalid escape sequence\n"
     "00000005                 22 20 7c  59 7c                    |     \" .Y.|\n",
     "",
     0},
};

void run_case(const cli_case &c) {
    std::vector<std::string> args;
    for (const auto &a : c.args)
        args.push_back(a);
    run_options opts;
    opts.input = c.input;
    opts.cwd = data_dir;
    run_result r = run_program(parenscan, args, opts);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

class worked : public testing::TestWithParam<cli_case> {};
TEST_P(worked, output) {
    run_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(parenscan, worked, testing::ValuesIn(worked_examples),
                         [](const auto &info) { return std::string(info.param.name); });

class options : public testing::TestWithParam<cli_case> {};
TEST_P(options, output) {
    run_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(parenscan, options, testing::ValuesIn(option_cases),
                         [](const auto &info) { return std::string(info.param.name); });

class files : public testing::TestWithParam<cli_case> {};
TEST_P(files, output) {
    run_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(parenscan, files, testing::ValuesIn(file_cases),
                         [](const auto &info) { return std::string(info.param.name); });

class hex_input : public testing::TestWithParam<cli_case> {};
TEST_P(hex_input, output) {
    run_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(parenscan, hex_input, testing::ValuesIn(hex_input_cases),
                         [](const auto &info) { return std::string(info.param.name); });

class literal_input : public testing::TestWithParam<cli_case> {};
TEST_P(literal_input, output) {
    run_case(GetParam());
}
INSTANTIATE_TEST_SUITE_P(parenscan, literal_input, testing::ValuesIn(literal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A directory opens but cannot be read: its (empty) last row, the read
// error, status 1, and the next file is still shown.
TEST(parenscan, directory_as_file) {
    run_options opts;
    opts.cwd = data_dir;
    run_result r = run_program(parenscan, {".", "abc.sexp"}, opts);
    EXPECT_EQ(r.out, abc_rows);
    EXPECT_EQ(r.err, "parenscan: error reading input: Is a directory\n\n");
    EXPECT_EQ(r.status, 1);
}

struct write_failure_case {
    const char *name;
    std::vector<std::string> args;
    bool close_stdout;
    std::string err;
};

// Test names say which case failed; the bytes of the record do not.
void PrintTo(const write_failure_case &c, std::ostream *os) {
    *os << c.name;
}

const write_failure_case write_failures[] = {
    {"dump_to_full_disk",
     {"abc.sexp"},
     false,
     "parenscan: error writing output: No space left on device\n\n"},
    {"version_to_full_disk",
     {"--version"},
     false,
     "parenscan: error writing output: No space left on device\n\n"},
    {"help_to_full_disk",
     {"--help"},
     false,
     "parenscan: error writing output: No space left on device\n\n"},
    {"dump_to_closed_stdout", {}, true, "parenscan: error writing output: Bad file descriptor\n\n"},
    {"version_to_closed_stdout",
     {"--version"},
     true,
     "parenscan: error writing output: Bad file descriptor\n\n"},
};

class write_failure : public testing::TestWithParam<write_failure_case> {};

// Output that cannot be written must not end in success.
TEST_P(write_failure, reported_with_status_1) {
    const write_failure_case &c = GetParam();
    run_options opts;
    opts.cwd = data_dir;
    opts.input = "(3:abc)";
    if (c.close_stdout)
        opts.close_stdout = true;
    else
        opts.stdout_path = "/dev/full";
    run_result r = run_program(parenscan, c.args, opts);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(parenscan, write_failure, testing::ValuesIn(write_failures),
                         [](const auto &info) { return std::string(info.param.name); });

// Diagnostics for errors in the middle of the run do not hide a later
// write failure, and a failure does not stop the rest of the run.
TEST(parenscan, write_failure_with_missing_file) {
    run_options opts;
    opts.cwd = data_dir;
    opts.stdout_path = "/dev/full";
    run_result r = run_program(parenscan, {"missing", "abc.sexp"}, opts);
    EXPECT_EQ(r.err, "parenscan: can't open `missing': No such file or directory\n\n"
                     "parenscan: error writing output: No space left on device\n\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
