// Failure paths of both programs that must end the run at once and say so,
// in the order a user reading both streams expects:
// - parenscan ends at its first failed write, whatever the mode and wherever
//   the output goes, also on endless input;
// - parenscan refuses to dump a file into itself, and dumps the other inputs;
// - keyedsum writes the digests it finished before the diagnostic of the
//   failure after them, or reports the write failure that came first.
// The runs that could go on without end (an endless input, or a file that
// grows as it is read) run under timeout and with a bound on the size of the
// files they write, so that a regression fails instead of hanging or filling
// the disk.
#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "faults_util.h"

namespace {

using args = std::vector<std::string>;

// Long enough for a loaded machine; a run that works ends in milliseconds.
const std::string time_limit = "10";
constexpr long file_limit = 4 << 20;

// Runs program under timeout in the scratch directory. A run that had to be
// stopped ends with status 137.
run_result run_bounded(const std::string &program, const args &a, run_options opts) {
    args wrapped = {"-s", "KILL", time_limit, program};
    wrapped.insert(wrapped.end(), a.begin(), a.end());
    if (opts.cwd.empty()) opts.cwd = sample_dir();
    if (opts.file_size_limit < 0) opts.file_size_limit = file_limit;
    return run_program(TIMEOUT_PATH, wrapped, opts);
}

std::string parenscan_write_error(int errnum) {
    return "parenscan: error writing output: " + error_text(errnum) + "\n\n";
}

// Where standard output goes, and how writing to it fails.
enum class sink { full_disk, gone_pipe, gone_terminal, full_file };

struct sink_case {
    const char *name;
    sink kind;
    int errnum;
};

const sink_case sinks[] = {
    {"full_disk", sink::full_disk, ENOSPC},
    {"pipe_reader_gone", sink::gone_pipe, EPIPE},
    {"terminal_gone", sink::gone_terminal, EIO},
    {"file_at_size_limit", sink::full_file, EFBIG},
};

// After limit bytes have been taken: the reader of a pipe or a terminal goes
// away, a regular file can grow no further.
run_options writing_to(const sink_case &s, long limit) {
    run_options o;
    switch (s.kind) {
    case sink::full_disk: o.stdout_path = "/dev/full"; break;
    case sink::gone_pipe:
        o.stdout_limit = limit;
        o.ignore_sigpipe = true;
        break;
    case sink::gone_terminal:
        o.stdout_terminal = true;
        o.stdout_limit = limit;
        break;
    case sink::full_file:
        o.stdout_path = sample_dir() + "/out";
        o.file_size_limit = limit;
        break;
    }
    return o;
}

struct write_case {
    const char *name;
    args arguments;
    std::string input; // fed over and over, as from yes(1)
    long limit;        // bytes the output takes before it fails
};

// Every mode of parenscan, on input without end where it reads any.
const write_case write_cases[] = {
    {"file_without_end", {"/dev/zero"}, "", 100},
    {"stdin_without_end", {}, "(3:abc)\n", 100},
    {"verbose", {"--verbose"}, "(3:abc)\n", 100},
    {"assume_hex", {"--assume-hex"}, "28 33 3a 61 62 63 29\n", 100},
    {"several_files", {"a.txt", "/dev/zero", "sample.sexp"}, "", 100},
    // The dump of a.txt fails as it is flushed ahead of the diagnostic for
    // the missing file: that failure came first and ends the run.
    {"failure_before_a_diagnostic", {"a.txt", "missing", "sample.sexp"}, "", 0},
    {"version", {"--version"}, "", 0},
    {"help", {"--help"}, "", 0},
};

TEST(parenscan_failure_paths, first_failed_write_ends_the_run) {
    for (const write_case &c : write_cases) {
        for (const sink_case &s : sinks) {
            SCOPED_TRACE(std::string(c.name) + " to " + s.name);
            run_options o = writing_to(s, c.limit);
            o.input = c.input;
            o.repeat_input = !c.input.empty();
            run_result r = run_bounded(PARENSCAN_PATH, c.arguments, o);
            EXPECT_NE(r.status, 137) << "did not end within " << time_limit << " s";
            EXPECT_EQ(r.err, parenscan_write_error(s.errnum));
            EXPECT_EQ(r.status, 1);
        }
    }
}

// A terminal that stays shows the dump as a pipe does, line by line.
TEST(parenscan_failure_paths, working_terminal) {
    const run_result piped = run_bounded(PARENSCAN_PATH, {"--verbose", "sample.sexp"}, {});
    run_options terminal;
    terminal.stdout_terminal = true;
    // A terminal would have the dump coloured; the bytes of the rows are what
    // this compares.
    const run_result r =
        run_bounded(PARENSCAN_PATH, {"--verbose", "--color=never", "sample.sexp"}, terminal);
    EXPECT_EQ(r.out, piped.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// More than one input block and one output buffer, so that a dump into
// itself would read its own output and grow until the size limit; its dump
// is well below that limit.
std::string f_content() {
    std::string s;
    while (s.size() < 80000)
        s += sample_sexp();
    return s;
}

struct same_file_case {
    const char *name;
    args arguments;   // "F" is the file that is also standard output
    bool f_as_stdin;  // standard input is F
    bool append;      // standard output appends to F (else it truncates F)
    args others_dump; // the inputs whose dump must land in F
    std::string err;
    int status;
};

const std::string refused_f = "parenscan: input file `F' is the output file\n\n";

const same_file_case same_file_cases[] = {
    {"file_appended_to_itself", {"F"}, false, true, {}, refused_f, 1},
    {"stdin_appended_to_itself",
     {},
     true,
     true,
     {},
     "parenscan: input file `-' is the output file\n\n",
     1},
    {"other_inputs_still_dumped",
     {"a.txt", "F", "sample.sexp"},
     false,
     true,
     {"a.txt", "sample.sexp"},
     refused_f,
     1},
    {"truncated_by_the_shell", {"F"}, false, false, {}, refused_f, 1},
    {"by_another_name",
     {"link-to-F"},
     false,
     true,
     {},
     "parenscan: input file `link-to-F' is the output file\n\n",
     1},
    {"another_file_alike", {"copy-of-F"}, false, true, {"copy-of-F"}, "", 0},
};

TEST(parenscan_failure_paths, file_dumped_into_itself) {
    for (const same_file_case &c : same_file_cases) {
        SCOPED_TRACE(c.name);
        const std::string f = sample_dir() + "/F";
        write_file(f, f_content());
        write_file(sample_dir() + "/copy-of-F", f_content());
        const std::string other_name = sample_dir() + "/link-to-F";
        unlink(other_name.c_str());
        ASSERT_EQ(link(f.c_str(), other_name.c_str()), 0);
        const std::string before = read_file(f);

        std::string expected = c.append ? before : "";
        if (!c.others_dump.empty()) expected += run_bounded(PARENSCAN_PATH, c.others_dump, {}).out;

        run_options o;
        o.stdout_path = f;
        o.stdout_append = c.append;
        if (c.f_as_stdin) o.stdin_path = f;
        run_result r = run_bounded(PARENSCAN_PATH, c.arguments, o);
        EXPECT_NE(r.status, 137) << "did not end within " << time_limit << " s";
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        const std::string after = read_file(f);
        EXPECT_EQ(after.size(), expected.size());
        EXPECT_TRUE(after == expected) << "F was changed";
    }
}

// Neither a device nor a pipe is a file that grows as it is read.
TEST(parenscan_failure_paths, same_device_is_no_file) {
    run_options o;
    o.stdout_path = "/dev/null";
    o.stdin_path = "/dev/null";
    for (const args &a : {args{}, args{"/dev/null"}}) {
        run_result r = run_bounded(PARENSCAN_PATH, a, o);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

const std::string a_txt_digest = known::a_txt;

enum class output { log, full_disk, closed };

struct keyedsum_case {
    const char *name;
    args arguments;
    output to;
    std::string log; // both streams together, or standard error alone
};

const std::string missing = "keyedsum: can't open `missing': " + error_text(ENOENT) + "\n";

const keyedsum_case keyedsum_cases[] = {
    {"text_then_missing",
     {"key", "a.txt", "missing", "a.txt"},
     output::log,
     a_txt_digest + "  a.txt\n" + missing},
    {"binary_then_missing",
     {"--binary", "key", "a.txt", "missing"},
     output::log,
     unhex(a_txt_digest) + missing},
    {"text_then_read_error",
     {"key", "a.txt", "a.txt", "subdir"},
     output::log,
     a_txt_digest + "  a.txt\n" + a_txt_digest + "  a.txt\n" +
         "keyedsum: error reading `subdir': " + error_text(EISDIR) + "\n"},
    {"text_full_disk_then_missing",
     {"key", "a.txt", "missing"},
     output::full_disk,
     "keyedsum: error writing output: " + error_text(ENOSPC) + "\n"},
    {"binary_full_disk_then_missing",
     {"--binary", "key", "a.txt", "missing"},
     output::full_disk,
     "keyedsum: error writing output: " + error_text(ENOSPC) + "\n"},
    {"text_closed_output_then_read_error",
     {"key", "a.txt", "subdir"},
     output::closed,
     "keyedsum: error writing output: " + error_text(EBADF) + "\n"},
    // Nothing written yet: the diagnostic alone.
    {"missing_first", {"key", "missing", "a.txt"}, output::log, missing},
};

TEST(keyedsum_failure_paths, digests_before_the_diagnostic) {
    for (const keyedsum_case &c : keyedsum_cases) {
        SCOPED_TRACE(c.name);
        run_options o;
        o.stderr_to_stdout = c.to == output::log;
        if (c.to == output::full_disk) o.stdout_path = "/dev/full";
        o.close_stdout = c.to == output::closed;
        run_result r = run_bounded(KEYEDSUM_PATH, c.arguments, o);
        EXPECT_EQ(c.to == output::log ? r.out : r.err, c.log);
        EXPECT_EQ(r.status, 1);
    }
}

} // namespace
