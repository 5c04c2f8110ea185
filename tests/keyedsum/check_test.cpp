// keyedsum --check: every line form, every verdict, the summaries and the
// options that shape them, several lists, and a list that openssl wrote.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

const std::string A = known::a_txt; // "abc" under "key"
const std::string B = known::b_txt;
const std::string Z(64, '0');

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string warning(const std::string &text) {
    return "keyedsum: WARNING: " + text + "\n";
}

const std::string one_mismatch = warning("1 computed checksum did NOT match");
const std::string one_unreadable = warning("1 listed file could not be read");
const std::string one_improper = warning("1 line is improperly formatted");
const std::string missing_err = "keyedsum: can't open `missing': No such file or directory\n";
const std::string stdin_no_lines =
    "keyedsum: standard input: no properly formatted checksum lines found\n";

// Lists beside the sample files, written once.
const std::string &list_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = sample_dir();
    write_file(dir + "/good.list", A + "  a.txt\n" + B + "  b.txt\n");
    write_file(dir + "/bad.list", Z + "  a.txt\n" + B + "  b.txt\n");
    write_file(dir + "/missing.list", A + "  missing\n");
    return dir;
}

// The arguments after "--check", the list on standard input.
using check_case = cli_case;

const std::vector<check_case> cases = {
    // Every line form, read from standard input.
    {"text_form", {"key"}, A + "  a.txt\n" + B + "  b.txt\n", "a.txt: OK\nb.txt: OK\n", "", 0},
    {"text_form_star", {"key"}, A + " *a.txt\n", "a.txt: OK\n", "", 0},
    {"upper_case_digits", {"key"}, upper(A) + "  a.txt\n", "a.txt: OK\n", "", 0},
    {"tag_form", {"key"}, "HMAC-SHA256 (a.txt) = " + A + "\n", "a.txt: OK\n", "", 0},
    {"openssl_form", {"key"}, "HMAC-SHA2-256(a.txt)= " + A + "\n", "a.txt: OK\n", "", 0},
    {"old_openssl_form", {"key"}, "HMAC-SHA256(a.txt)= " + A + "\n", "a.txt: OK\n", "", 0},
    {"escaped_text_form", {"key"}, "\\" + A + "  a.txt\n", "a.txt: OK\n", "", 0},
    {"escaped_tag_form", {"key"}, "\\HMAC-SHA256 (a.txt) = " + A + "\n", "a.txt: OK\n", "", 0},
    {"crlf_and_no_final_newline",
     {"key"},
     A + "  a.txt\r\n" + B + "  b.txt",
     "a.txt: OK\nb.txt: OK\n",
     "",
     0},
    {"file_called_dash", {"key"}, known::dash + "  -\n"s, "-: OK\n", "", 0},
    {"all_forms_mixed",
     {"key"},
     A + "  a.txt\nHMAC-SHA256 (b.txt) = " + B + "\nHMAC-SHA2-256(a.txt)= " + A + "\n",
     "a.txt: OK\nb.txt: OK\na.txt: OK\n",
     "",
     0},

    // FAILED, and the files that cannot be opened or read; the run goes on.
    {"mismatch",
     {"key"},
     Z + "  a.txt\n" + B + "  b.txt\n",
     "a.txt: FAILED\nb.txt: OK\n",
     one_mismatch,
     1},
    {"two_mismatches",
     {"key"},
     Z + "  a.txt\n" + Z + "  b.txt\n",
     "a.txt: FAILED\nb.txt: FAILED\n",
     warning("2 computed checksums did NOT match"),
     1},
    {"wrong_key", {"other"}, A + "  a.txt\n", "a.txt: FAILED\n", one_mismatch, 1},
    {"missing_file",
     {"key"},
     A + "  missing\n" + A + "  a.txt\n",
     "missing: FAILED open or read\na.txt: OK\n",
     missing_err + one_unreadable,
     1},
    {"directory",
     {"key"},
     A + "  subdir\n",
     "subdir: FAILED open or read\n",
     "keyedsum: error reading `subdir': Is a directory\n" + one_unreadable,
     1},
    {"not_a_directory",
     {"key"},
     A + "  a.txt/x\n" + A + "  missing\n",
     "a.txt/x: FAILED open or read\nmissing: FAILED open or read\n",
     "keyedsum: can't open `a.txt/x': Not a directory\n" + missing_err +
         warning("2 listed files could not be read"),
     1},
    {"every_summary",
     {"key"},
     "junk\n" + Z + "  a.txt\n" + A + "  missing\n",
     "a.txt: FAILED\nmissing: FAILED open or read\n",
     missing_err + one_improper + one_unreadable + one_mismatch,
     1},

    // Improperly formatted lines: counted, warned about with --warn, fatal
    // with --strict.  Only the forms above are proper.
    {"improper_line", {"key"}, "junk\n" + A + "  a.txt\n", "a.txt: OK\n", one_improper, 0},
    {"improper_lines",
     {"key"},
     "\n#comment\n  " + A + "  a.txt\n" + A + "  \n" + A + "\n" + A + "  a.txt\n" + A +
         "\ta.txt\nSHA256 (a.txt) = " + A + "\nHMAC-SHA256 () = " + A + "\n\\" + A +
         "  a\\tb\n\\HMAC-SHA2-256(a.txt)= " + A + "\n" + A.substr(1) + "  a.txt\n",
     "a.txt: OK\n",
     warning("11 lines are improperly formatted"),
     0},
    {"warn",
     {"--warn", "key"},
     "junk\n" + A + "  a.txt\n\n",
     "a.txt: OK\n",
     "keyedsum: standard input: 1: improperly formatted checksum line\n"
     "keyedsum: standard input: 3: improperly formatted checksum line\n" +
         warning("2 lines are improperly formatted"),
     0},
    {"strict", {"--strict", "key"}, "junk\n" + A + "  a.txt\n", "a.txt: OK\n", one_improper, 1},
    {"strict_all_proper", {"--strict", "key"}, A + "  a.txt\n", "a.txt: OK\n", "", 0},
    {"zero_byte_in_name",
     {"key"},
     A + "  a.txt\0x\n"s + A + "  a.txt\n",
     "a.txt: OK\n",
     one_improper,
     0},
    {"no_proper_line", {"key"}, "junk\n", "", stdin_no_lines, 1},
    {"empty_list", {"key"}, "", "", stdin_no_lines, 1},
    {"no_proper_line_status", {"--status", "key"}, "junk\n", "", stdin_no_lines, 1},

    // --quiet and --status.
    {"quiet",
     {"--quiet", "key"},
     A + "  a.txt\n" + Z + "  b.txt\n",
     "b.txt: FAILED\n",
     one_mismatch,
     1},
    {"quiet_all_good", {"--quiet", "key"}, A + "  a.txt\n", "", "", 0},
    {"status_good", {"--status", "key"}, A + "  a.txt\n", "", "", 0},
    {"status_mismatch", {"--status", "key"}, A + "  a.txt\n" + Z + "  b.txt\n", "", "", 1},
    {"status_missing", {"--status", "key"}, A + "  missing\n", "", missing_err, 1},
    {"status_improper_warn",
     {"--status", "--warn", "key"},
     "junk\n" + A + "  a.txt\n",
     "",
     "keyedsum: standard input: 1: improperly formatted checksum line\n",
     0},

    // --ignore-missing passes over files that do not exist, only those.
    {"ignore_missing",
     {"--ignore-missing", "key"},
     A + "  missing\n" + A + "  a.txt\n",
     "a.txt: OK\n",
     "",
     0},
    {"ignore_missing_nothing_verified",
     {"--ignore-missing", "key"},
     A + "  missing\n",
     "",
     "keyedsum: standard input: no file was verified\n",
     1},
    {"ignore_missing_nothing_matched",
     {"--ignore-missing", "key"},
     A + "  missing\n" + Z + "  a.txt\n",
     "a.txt: FAILED\n",
     one_mismatch + "keyedsum: standard input: no file was verified\n",
     1},
    {"ignore_missing_not_other_errors",
     {"--ignore-missing", "key"},
     A + "  a.txt/x\n",
     "a.txt/x: FAILED open or read\n",
     "keyedsum: can't open `a.txt/x': Not a directory\n" + one_unreadable +
         "keyedsum: standard input: no file was verified\n",
     1},
    {"ignore_missing_status",
     {"--ignore-missing", "--status", "key"},
     A + "  missing\n",
     "",
     "",
     1},

    // Lists named on the command line, in order, each with its own summary;
    // "-" is a file called "-" and standard input is not read.
    {"two_lists",
     {"key", "good.list", "bad.list"},
     "not read",
     "a.txt: OK\nb.txt: OK\na.txt: FAILED\nb.txt: OK\n",
     one_mismatch,
     1},
    {"summary_per_list",
     {"key", "bad.list", "missing.list", "bad.list"},
     "",
     "a.txt: FAILED\nb.txt: OK\nmissing: FAILED open or read\na.txt: FAILED\nb.txt: OK\n",
     one_mismatch + missing_err + one_unreadable + one_mismatch,
     1},
    {"missing_list",
     {"key", "nolist", "good.list"},
     "",
     "a.txt: OK\nb.txt: OK\n",
     "keyedsum: can't open `nolist': No such file or directory\n",
     1},
    {"list_is_a_directory",
     {"key", "subdir", "good.list"},
     "",
     "a.txt: OK\nb.txt: OK\n",
     "keyedsum: error reading `subdir': Is a directory\n",
     1},
    {"list_called_dash",
     {"key", "-"},
     A + "  a.txt\n",
     "",
     "keyedsum: -: no properly formatted checksum lines found\n",
     1},
    {"ignore_missing_names_the_list",
     {"--ignore-missing", "key", "missing.list"},
     "",
     "",
     "keyedsum: missing.list: no file was verified\n",
     1},
    {"warn_names_the_list",
     {"--warn", "key", "-"},
     "",
     "",
     "keyedsum: -: 1: improperly formatted checksum line\n"
     "keyedsum: -: no properly formatted checksum lines found\n",
     1},
};

class check_cli : public testing::TestWithParam<check_case> {};

TEST_P(check_cli, output_diagnostics_and_status) {
    expect_run(GetParam(), list_dir(), {"--check"});
}

INSTANTIATE_TEST_SUITE_P(cases, check_cli, testing::ValuesIn(cases), case_name);

// A line longer than 64 KiB is improperly formatted and skipped; one of
// exactly 64 KiB is still read (its name is too long for the system).
TEST(check_long_lines, skipped_past_64_kib) {
    const size_t limit = 64 * 1024;
    const std::string longest_name(limit - 66, 'n');
    const std::string list =
        A + "  " + longest_name + "\n" + A + "  " + longest_name + "n\n" + A + "  a.txt\n";
    run_options opts;
    opts.input = list;
    opts.cwd = list_dir();
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "--warn", "key"}, opts);
    EXPECT_EQ(r.out, longest_name + ": FAILED open or read\na.txt: OK\n");
    EXPECT_EQ(r.err, "keyedsum: can't open `" + longest_name + "': File name too long\n" +
                         "keyedsum: standard input: 2: improperly formatted checksum line\n" +
                         one_improper + one_unreadable);
    EXPECT_EQ(r.status, 1);

    // A huge line costs no more than its bytes: nothing of it is held.
    opts.input = std::string(8 << 20, 'x') + "\n" + A + "  a.txt\n";
    r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.out, "a.txt: OK\n");
    EXPECT_EQ(r.err, one_improper);
    EXPECT_EQ(r.status, 0);
}

// A list that is the file standard output or standard error appends to would
// be read on into what the run writes: it is refused and the next list
// checked, whichever stream it is and however it was given.
TEST(check_list_is_output, refused_and_the_next_list_checked) {
    const std::string dir = list_dir();
    const std::string list = A + "  a.txt\n" + "junk\n";
    const std::string good = "a.txt: OK\nb.txt: OK\n";
    // Standard error: --warn's message for the improper line would be read
    // back as a line of its own, and its message too, without end.
    write_file(dir + "/self.list", list);
    run_options opts;
    opts.cwd = dir;
    run_result r = run_program(
        "/bin/sh",
        {"-c", "exec timeout 10 \"$0\" --check --warn key self.list good.list 2>> self.list",
         KEYEDSUM_PATH},
        opts);
    EXPECT_EQ(r.out, good);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/self.list"),
              list + "keyedsum: list `self.list' is the output file\n");

    // Standard output, the list named or on standard input.
    write_file(dir + "/self.list", list);
    opts.stdout_path = dir + "/self.list";
    opts.stdout_append = true;
    r = run_program(KEYEDSUM_PATH, {"--check", "key", "self.list", "good.list"}, opts);
    EXPECT_EQ(r.err, "keyedsum: list `self.list' is the output file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/self.list"), list + good);

    write_file(dir + "/self.list", list);
    opts.stdin_path = dir + "/self.list";
    r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.err, "keyedsum: list `-' is the output file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/self.list"), list);
}

// In a log of both streams every verdict stands before the messages that
// follow it, in check mode and with --keep-going alike.
TEST(check_log, lines_and_messages_in_order) {
    run_options opts;
    opts.cwd = list_dir();
    opts.stderr_to_stdout = true;
    opts.input = A + "  a.txt\n" + A + "  missing\n" + Z + "  b.txt\n";
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.out, "a.txt: OK\n" + missing_err + "missing: FAILED open or read\nb.txt: FAILED\n" +
                         one_unreadable + one_mismatch);
    EXPECT_EQ(r.status, 1);

    opts.input.clear();
    r = run_program(KEYEDSUM_PATH, {"--keep-going", "key", "a.txt", "missing", "b.txt"}, opts);
    EXPECT_EQ(r.out, A + "  a.txt\n" + missing_err + known::b_txt + "  b.txt\n");
    EXPECT_EQ(r.status, 1);
}

// The lists openssl writes are read as they are.
TEST(check_peer, list_written_by_openssl) {
    run_options opts;
    opts.cwd = list_dir();
    run_result peer = run_program(
        "/bin/sh",
        {"-c", "command -v openssl >/dev/null || exit 77; exec openssl dgst -sha256 -hmac key "
               "a.txt b.txt big empty"},
        opts);
    if (peer.status == 77) GTEST_SKIP() << "openssl is not installed";
    ASSERT_EQ(peer.status, 0) << peer.err;
    ASSERT_NE(peer.out.find("(a.txt)= " + A), std::string::npos) << peer.out;
    opts.input = peer.out;
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.out, "a.txt: OK\nb.txt: OK\nbig: OK\nempty: OK\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Under another key every line fails.
    r = run_program(KEYEDSUM_PATH, {"--check", "--quiet", "yek"}, opts);
    EXPECT_EQ(r.err, warning("4 computed checksums did NOT match"));
    EXPECT_EQ(r.status, 1);
}

} // namespace
