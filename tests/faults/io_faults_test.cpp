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

#include "faults_util.h"
#include "run_program.h"

namespace {

using args = std::vector<std::string>;

// HMAC-SHA-256 of "abc" under the key "key" (Python's hmac module).
const std::string a_txt_digest = "9c196e32dc0175f86f4b1cb89289d6619de6bee699e4c378e68309ed97a1a6ab";

run_result run_in_scratch(const char *program, const args &a, run_options opts = {}) {
    opts.cwd = scratch_dir();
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

TEST(read_error, directory_as_input) {
    const std::string dir_err = "parenscan: error reading input: " + error_text(EISDIR) + "\n\n";
    // The directory gives a read error and the next file is shown as if it
    // had been alone, also when the input is a hex dump.
    for (const args &tail : {args{"a.txt"}, args{"--assume-hex", "a.txt"}}) {
        args with_dir = tail;
        with_dir.insert(with_dir.end() - 1, "dir");
        run_result good = run_in_scratch(PARENSCAN_PATH, tail);
        run_result r = run_in_scratch(PARENSCAN_PATH, with_dir);
        EXPECT_EQ(r.out, good.out) << testing::PrintToString(with_dir);
        EXPECT_EQ(r.err, dir_err + good.err) << testing::PrintToString(with_dir);
        EXPECT_EQ(r.status, 1);
    }

    // keyedsum stops at the directory; what came before it stays written.
    const std::string ks_err = "keyedsum: error reading `dir': " + error_text(EISDIR) + "\n";
    run_result text = run_in_scratch(KEYEDSUM_PATH, {"key", "a.txt", "dir", "a.txt"});
    EXPECT_EQ(text.out, a_txt_digest + "  a.txt\n");
    EXPECT_EQ(text.err, ks_err);
    EXPECT_EQ(text.status, 1);
    run_result binary = run_in_scratch(KEYEDSUM_PATH, {"--binary", "key", "a.txt", "dir", "a.txt"});
    EXPECT_EQ(binary.out.size(), 32u);
    EXPECT_EQ(binary.err, ks_err);
    EXPECT_EQ(binary.status, 1);

    // Standard input that is a directory.
    run_options dir_stdin;
    dir_stdin.stdin_path = scratch_dir() + "/dir";
    for (const args &a : {args{}, args{"--assume-hex"}}) {
        run_result r = run_program(PARENSCAN_PATH, a, dir_stdin);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, dir_err);
        EXPECT_EQ(r.status, 1);
    }
    for (const args &a : {args{"key"}, args{"--binary", "key"}}) {
        run_result r = run_program(KEYEDSUM_PATH, a, dir_stdin);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "keyedsum: error reading `-': " + error_text(EISDIR) + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

struct output_case {
    const char *name;
    const char *program;
    args arguments;
    std::string input;
};

void PrintTo(const output_case &c, std::ostream *os) {
    *os << c.name;
}

// Enough output that it fails in the middle of the run, not only at the
// final flush, and small runs that fail only there.
const output_case output_cases[] = {
    {"parenscan_big_dump", PARENSCAN_PATH, {"big"}, ""},
    {"parenscan_verbose_two_files", PARENSCAN_PATH, {"--verbose", "big", "sample.sexp"}, ""},
    {"parenscan_hex_stdin", PARENSCAN_PATH, {"--assume-hex"}, "28 33 3a 61 62 63 29"},
    {"parenscan_stdin", PARENSCAN_PATH, {}, "(3:abc)"},
    {"keyedsum_text_many_files", KEYEDSUM_PATH, repeated({"key"}, "a.txt", 2000), ""},
    {"keyedsum_binary_many_files", KEYEDSUM_PATH, repeated({"--binary", "key"}, "a.txt", 5000), ""},
    {"keyedsum_text_stdin", KEYEDSUM_PATH, {"key"}, "abc"},
    {"keyedsum_binary_stdin", KEYEDSUM_PATH, {"--binary", "key"}, "abc"},
};

std::string write_error(const output_case &c, int errnum) {
    bool parenscan = std::string(c.program) == PARENSCAN_PATH;
    return std::string(parenscan ? "parenscan" : "keyedsum") +
           ": error writing output: " + error_text(errnum) + (parenscan ? "\n\n" : "\n");
}

class output_failure : public testing::TestWithParam<output_case> {};

TEST_P(output_failure, full_disk_and_closed_output) {
    const output_case &c = GetParam();
    run_options full;
    full.input = c.input;
    full.stdout_path = "/dev/full";
    run_result r = run_in_scratch(c.program, c.arguments, full);
    EXPECT_EQ(r.err, write_error(c, ENOSPC));
    EXPECT_EQ(r.status, 1);

    run_options closed;
    closed.input = c.input;
    closed.close_stdout = true;
    r = run_in_scratch(c.program, c.arguments, closed);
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
    run_result good = run_in_scratch(c.program, c.arguments, plain);
    ASSERT_EQ(good.status, 0) << good.err;
    // Past what the pipe can hold, so that the program must notice.
    const bool large = good.out.size() > 256 * 1024 / 2;
    for (long limit : {0L, 1L}) {
        if (limit > 0 && !large) continue;
        for (bool ignore : {false, true}) {
            run_options opts;
            opts.input = c.input;
            opts.stdout_limit = limit;
            opts.ignore_sigpipe = ignore;
            run_result r = run_in_scratch(c.program, c.arguments, opts);
            SCOPED_TRACE("read " + std::to_string(limit) + (ignore ? ", SIGPIPE ignored" : ""));
            EXPECT_TRUE(starts_with(good.out, r.out));
            if (ignore) {
                EXPECT_EQ(r.err, write_error(c, EPIPE));
                EXPECT_EQ(r.status, 1);
            } else {
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 128 + SIGPIPE);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(faults, output_failure, testing::ValuesIn(output_cases),
                         [](const auto &info) { return std::string(info.param.name); });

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
        run_result good = run_in_scratch(PARENSCAN_PATH, {"a.txt"});
        run_result p = run_in_scratch(PARENSCAN_PATH, {name, "a.txt"});
        EXPECT_EQ(p.out, good.out);
        EXPECT_EQ(p.err, "parenscan: can't open `" + name + "': " + too_long_err + "\n\n");
        EXPECT_EQ(p.status, 1);

        run_result k = run_in_scratch(KEYEDSUM_PATH, {"key", "a.txt", name, "a.txt"});
        EXPECT_EQ(k.out, a_txt_digest + "  a.txt\n");
        EXPECT_EQ(k.err, "keyedsum: can't open `" + name + "': " + too_long_err + "\n");
        EXPECT_EQ(k.status, 1);
    }

    const std::string longest(255, 'x');
    write_file(scratch_dir() + "/" + longest, "abc");
    run_result k = run_in_scratch(KEYEDSUM_PATH, {"key", longest});
    EXPECT_EQ(k.out, a_txt_digest + "  " + longest + "\n");
    EXPECT_EQ(k.status, 0);
    run_result p = run_in_scratch(PARENSCAN_PATH, {longest});
    EXPECT_EQ(p.out, run_in_scratch(PARENSCAN_PATH, {"a.txt"}).out);
    EXPECT_EQ(p.status, 0);
}

} // namespace
