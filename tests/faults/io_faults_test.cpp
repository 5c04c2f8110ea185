// Both programs under failing input and output: a directory as input, a full
// disk, a closed standard output, a reader that goes away, file names too
// long for the system. Each must say what failed and end with a non-zero
// status, and whatever it wrote before must be the start of what a good run
// writes: never a wrong result, never success after a failure.
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "faults_util.h"

namespace {

using args = std::vector<std::string>;

const std::string a_txt_digest = known::a_txt;

run_result run_in_samples(const char *program, const args &a, run_options opts = {}) {
    opts.cwd = sample_dir();
    return run_program(program, a, opts);
}

args repeated(args head, const std::string &name, int times) {
    for (int i = 0; i < times; ++i)
        head.push_back(name);
    return head;
}

bool starts_with(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string program_name(const char *program) {
    return std::string(program) == PARENSCAN_PATH ? "parenscan" : "keyedsum";
}

// A directory opens but cannot be read.  parenscan reports it and shows the
// next file as if it had been alone, also when the input is a hex dump;
// keyedsum stops there, and what came before it stays written.
struct directory_case {
    const char *name;
    const char *program;
    args arguments;    // "subdir" is the directory
    bool stdin_is_dir; // standard input is the directory
    args shown;        // the run whose output comes out all the same (none: nothing)
    std::string err;   // before what that run writes on standard error
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const directory_case &c, std::ostream *os) {
    *os << c.name;
}

const std::string parenscan_dir_err =
    "parenscan: error reading input: " + error_text(EISDIR) + "\n\n";
const std::string keyedsum_dir_err =
    "keyedsum: error reading `subdir': " + error_text(EISDIR) + "\n";
const std::string keyedsum_stdin_err = "keyedsum: error reading `-': " + error_text(EISDIR) + "\n";

const directory_case directory_cases[] = {
    {"parenscan_file", PARENSCAN_PATH, {"subdir", "a.txt"}, false, {"a.txt"}, parenscan_dir_err},
    {"parenscan_hex_file",
     PARENSCAN_PATH,
     {"--assume-hex", "subdir", "a.txt"},
     false,
     {"--assume-hex", "a.txt"},
     parenscan_dir_err},
    {"parenscan_stdin", PARENSCAN_PATH, {}, true, {}, parenscan_dir_err},
    {"parenscan_hex_stdin", PARENSCAN_PATH, {"--assume-hex"}, true, {}, parenscan_dir_err},
    {"keyedsum_file",
     KEYEDSUM_PATH,
     {"key", "a.txt", "subdir", "b.txt"},
     false,
     {"key", "a.txt"},
     keyedsum_dir_err},
    {"keyedsum_binary_file",
     KEYEDSUM_PATH,
     {"--binary", "key", "a.txt", "subdir", "a.txt"},
     false,
     {"--binary", "key", "a.txt"},
     keyedsum_dir_err},
    {"keyedsum_stdin", KEYEDSUM_PATH, {"key"}, true, {}, keyedsum_stdin_err},
    {"keyedsum_binary_stdin", KEYEDSUM_PATH, {"--binary", "key"}, true, {}, keyedsum_stdin_err},
};

class directory_input : public testing::TestWithParam<directory_case> {};

TEST_P(directory_input, read_error) {
    const directory_case &c = GetParam();
    const run_result good = c.shown.empty() ? run_result{} : run_in_samples(c.program, c.shown);
    run_options opts;
    if (c.stdin_is_dir) opts.stdin_path = sample_dir() + "/subdir";
    const run_result r = run_in_samples(c.program, c.arguments, opts);
    EXPECT_EQ(r.out, good.out);
    EXPECT_EQ(r.err, c.err + good.err);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(, directory_input, testing::ValuesIn(directory_cases), case_name);

struct output_case {
    const char *name;
    const char *program;
    args arguments;
    std::string input;
    std::string before; // diagnostics that come before the failed write
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const output_case &c, std::ostream *os) {
    *os << c.name;
}

// Enough output that it fails in the middle of the run, not only at the
// final flush, and small runs that fail only there.
const output_case output_cases[] = {
    {"parenscan_big_dump", PARENSCAN_PATH, {"big.sexp"}, "", ""},
    {"parenscan_verbose_two_files",
     PARENSCAN_PATH,
     {"--verbose", "big.sexp", "sample.sexp"},
     "",
     ""},
    {"parenscan_file", PARENSCAN_PATH, {"a.txt"}, "", ""},
    {"parenscan_hex_stdin", PARENSCAN_PATH, {"--assume-hex"}, "28 33 3a 61 62 63 29", ""},
    {"parenscan_stdin", PARENSCAN_PATH, {}, "(3:abc)", ""},
    {"parenscan_version", PARENSCAN_PATH, {"--version"}, "", ""},
    {"parenscan_help", PARENSCAN_PATH, {"--help"}, "", ""},
    // A diagnostic in the middle of the run does not hide a later write
    // failure, and does not stop the rest of the run.
    {"parenscan_missing_then_file",
     PARENSCAN_PATH,
     {"missing", "a.txt"},
     "",
     "parenscan: can't open `missing': " + error_text(ENOENT) + "\n\n"},
    {"keyedsum_text_many_files", KEYEDSUM_PATH, repeated({"key"}, "a.txt", 2000), "", ""},
    {"keyedsum_binary_many_files", KEYEDSUM_PATH, repeated({"--binary", "key"}, "a.txt", 5000), "",
     ""},
    {"keyedsum_text_file", KEYEDSUM_PATH, {"key", "a.txt"}, "", ""},
    {"keyedsum_binary_file", KEYEDSUM_PATH, {"--binary", "key", "a.txt"}, "", ""},
    {"keyedsum_text_stdin", KEYEDSUM_PATH, {"key"}, "abc", ""},
    {"keyedsum_binary_stdin", KEYEDSUM_PATH, {"--binary", "key"}, "abc", ""},
    {"keyedsum_version", KEYEDSUM_PATH, {"--version"}, "", ""},
    {"keyedsum_help", KEYEDSUM_PATH, {"--help"}, "", ""},
};

std::string write_error(const output_case &c, int errnum) {
    const std::string name = program_name(c.program);
    return c.before + name + ": error writing output: " + error_text(errnum) +
           (name == "parenscan" ? "\n\n" : "\n");
}

class output_failure : public testing::TestWithParam<output_case> {};

TEST_P(output_failure, full_disk_and_closed_output) {
    const output_case &c = GetParam();
    run_options full;
    full.input = c.input;
    full.stdout_path = "/dev/full";
    run_result r = run_in_samples(c.program, c.arguments, full);
    EXPECT_EQ(r.err, write_error(c, ENOSPC));
    EXPECT_EQ(r.status, 1);

    run_options closed;
    closed.input = c.input;
    closed.close_stdout = true;
    r = run_in_samples(c.program, c.arguments, closed);
    EXPECT_EQ(r.err, write_error(c, EBADF));
    EXPECT_EQ(r.status, 1);
}

// The reader goes away at once, or after the first bytes. With SIGPIPE at
// its default the program dies of it; with SIGPIPE ignored the write fails
// with EPIPE, which must be reported. Either way: no success.
TEST_P(output_failure, reader_goes_away) {
    const output_case &c = GetParam();
    run_options plain;
    plain.input = c.input;
    run_result good = run_in_samples(c.program, c.arguments, plain);
    ASSERT_EQ(good.status, c.before.empty() ? 0 : 1) << good.err;
    // Past what the pipe can hold, so that the program must notice.
    const bool large = good.out.size() > 256 * 1024 / 2;
    for (long limit : {0L, 1L}) {
        if (limit > 0 && !large) continue;
        for (bool ignore : {false, true}) {
            run_options opts;
            opts.input = c.input;
            opts.stdout_limit = limit;
            opts.ignore_sigpipe = ignore;
            run_result r = run_in_samples(c.program, c.arguments, opts);
            SCOPED_TRACE("read " + std::to_string(limit) + (ignore ? ", SIGPIPE ignored" : ""));
            EXPECT_TRUE(starts_with(good.out, r.out));
            if (ignore) {
                EXPECT_EQ(r.err, write_error(c, EPIPE));
                EXPECT_EQ(r.status, 1);
            } else {
                EXPECT_EQ(r.err, c.before);
                EXPECT_EQ(r.status, 128 + SIGPIPE);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, output_failure, testing::ValuesIn(output_cases), case_name);

// Names the system refuses (a component longer than NAME_MAX, a path longer
// than PATH_MAX) give the open diagnostic with the whole name; a name of
// exactly NAME_MAX bytes works and is printed in full.
TEST(long_file_name, diagnostics_and_full_names) {
    std::string deep;
    while (deep.size() <= 4200)
        deep += "d/";
    deep += "f";
    const std::string too_long_err = error_text(ENAMETOOLONG);
    for (const std::string &name : {std::string(300, 'n'), deep}) {
        run_result good = run_in_samples(PARENSCAN_PATH, {"a.txt"});
        run_result p = run_in_samples(PARENSCAN_PATH, {name, "a.txt"});
        EXPECT_EQ(p.out, good.out);
        EXPECT_EQ(p.err, "parenscan: can't open `" + name + "': " + too_long_err + "\n\n");
        EXPECT_EQ(p.status, 1);

        run_result k = run_in_samples(KEYEDSUM_PATH, {"key", "a.txt", name, "a.txt"});
        EXPECT_EQ(k.out, a_txt_digest + "  a.txt\n");
        EXPECT_EQ(k.err, "keyedsum: can't open `" + name + "': " + too_long_err + "\n");
        EXPECT_EQ(k.status, 1);
    }

    const std::string longest(255, 'x');
    write_file(sample_dir() + "/" + longest, "abc");
    run_result k = run_in_samples(KEYEDSUM_PATH, {"key", longest});
    EXPECT_EQ(k.out, a_txt_digest + "  " + longest + "\n");
    EXPECT_EQ(k.status, 0);
    run_result p = run_in_samples(PARENSCAN_PATH, {longest});
    EXPECT_EQ(p.out, run_in_samples(PARENSCAN_PATH, {"a.txt"}).out);
    EXPECT_EQ(p.status, 0);
}

} // namespace
