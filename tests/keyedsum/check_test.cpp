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
// A well-formed digest that none of the sample files is expected to have: a line that carries it
// parses as proper and then fails on the comparison, not on the format.
const std::string Z(64, '0');

// Digits fall outside 'a' to 'f' and stay as they are, so "9c" becomes "9C": 'c' - 'a' is 2, and 2
// + 'A' is 'C'. The argument is taken by value, which leaves the shared constant A untouched.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string warning(const std::string &text) {
    return "keyedsum: WARNING: " + text + "\n";
}

// What --warn says of line n of the list on standard input.
std::string improper_line(int n) {
    return "keyedsum: standard input: " + std::to_string(n) +
           ": improperly formatted checksum line\n";
}

// The singular wordings, for a count of exactly one; cases with larger counts spell out the plural
// through warning(). Where several summaries meet, the expected order is improper lines, then
// unreadable files, then mismatches, as the case every_summary shows.
const std::string one_mismatch = warning("1 computed checksum did NOT match");
const std::string one_unreadable = warning("1 listed file could not be read");
// Compare the case improper_lines, which feeds 12 lines and expects a count of 11: the empty line,
// the comment, the indented line, two without a name, the tab separator, the SHA256 tag, the empty
// parentheses, the unknown escape \t, the escaped openssl form and the 63-digit digest. The one
// plain "a.txt" line among them is still verified.
const std::string one_improper = warning("1 line is improperly formatted");
// The tail is the system's own text for ENOENT, so the comparison depends on the program's
// messages being in English.
const std::string missing_err = "keyedsum: can't open `missing': No such file or directory\n";
// Standard input is named in words here, while a list given as an argument is named as it was
// typed, even "-". This is how list_called_dash tells the two apart.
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
    write_file(dir + "/bsd.list", A + " a.txt\n" + B + " b.txt\n");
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
     A + "  a.txt\n\n#comment\n  " + A + "  a.txt\n" + A + "  \n" + A + "\n" + A + "\ta.txt\n" + A +
         " a.txt\nSHA256 (a.txt) = " + A + "\nHMAC-SHA256 () = " + A + "\n\\" + A +
         "  a\\tb\n\\HMAC-SHA2-256(a.txt)= " + A + "\n" + A.substr(1) + "  a.txt\n \n\t\n",
     "a.txt: OK\n",
     warning("12 lines are improperly formatted"),
     0},
    {"warn",
     {"--warn", "key"},
     "junk\n" + A + "  a.txt\n\n \n",
     "a.txt: OK\n",
     improper_line(1) + improper_line(4) + warning("2 lines are improperly formatted"),
     0},

    // Comments and empty lines are skipped, counted nowhere, but numbered.
    {"comments_and_empty_lines",
     {"--warn", "--strict", "key"},
     "# release 1.5.2\n\n\r\n" + A + "  a.txt\n#" + Z + "  b.txt\n\n" + B + "  b.txt\n",
     "a.txt: OK\nb.txt: OK\n",
     "",
     0},
    {"comment_only_list", {"key"}, "# nothing here\n\n", "", stdin_no_lines, 1},
    {"comment_numbered",
     {"--warn", "key"},
     "# one\n\njunk\n" + A + "  a.txt\n",
     "a.txt: OK\n",
     improper_line(3) + one_improper,
     0},

    // The BSD form, HEX NAME, as coreutils reads it: the first untagged
    // line decides whether a blank or star after the blank is a mode mark.
    {"bsd_form", {"key"}, A + " a.txt\n" + B + " b.txt\n", "a.txt: OK\nb.txt: OK\n", "", 0},
    {"bsd_form_tab", {"key"}, A + "\ta.txt\n", "a.txt: OK\n", "", 0},
    {"bsd_form_escaped", {"key"}, "\\" + A + " a.txt\n", "a.txt: OK\n", "", 0},
    {"bsd_then_mode_mark",
     {"key"},
     A + " a.txt\n" + A + "  a.txt\n" + A + " *a.txt\n",
     "a.txt: OK\n a.txt: FAILED open or read\n*a.txt: FAILED open or read\n",
     "keyedsum: can't open ` a.txt': No such file or directory\n"
     "keyedsum: can't open `*a.txt': No such file or directory\n" +
         warning("2 listed files could not be read"),
     1},
    {"mode_mark_then_bsd",
     {"--warn", "key"},
     A + "  a.txt\n" + B + " b.txt\n",
     "a.txt: OK\n",
     improper_line(2) + one_improper,
     0},
    {"tag_form_decides_nothing",
     {"key"},
     "HMAC-SHA256 (a.txt) = " + A + "\n" + B + " b.txt\n",
     "a.txt: OK\nb.txt: OK\n",
     "",
     0},
    {"one_byte_name_has_no_mark",
     {"key"},
     A + "  \n",
     " : FAILED open or read\n",
     "keyedsum: can't open ` ': No such file or directory\n" + one_unreadable,
     1},
    {"form_kept_from_list_to_list",
     {"key", "good.list", "bsd.list"},
     "",
     "a.txt: OK\nb.txt: OK\n",
     "keyedsum: bsd.list: no properly formatted checksum lines found\n",
     1},
    {"bsd_list_first",
     {"key", "bsd.list", "good.list"},
     "",
     "a.txt: OK\nb.txt: OK\n a.txt: FAILED open or read\n b.txt: FAILED open or read\n",
     "keyedsum: can't open ` a.txt': No such file or directory\n"
     "keyedsum: can't open ` b.txt': No such file or directory\n" +
         warning("2 listed files could not be read"),
     1},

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

    // --quiet, --status and --warn: the last one given counts.
    {"status_then_warn",
     {"--status", "--warn", "key"},
     "junk\n" + A + "  a.txt\n" + Z + "  b.txt\n",
     "a.txt: OK\nb.txt: FAILED\n",
     improper_line(1) + one_improper + one_mismatch,
     1},
    {"warn_then_status",
     {"--warn", "--status", "key"},
     "junk\n" + A + "  a.txt\n" + Z + "  b.txt\n",
     "",
     "",
     1},
    {"quiet_then_warn",
     {"--quiet", "--warn", "key"},
     "junk\n" + A + "  a.txt\n",
     "a.txt: OK\n",
     improper_line(1) + one_improper,
     0},
    {"warn_then_quiet",
     {"--warn", "--quiet", "key"},
     "junk\n" + A + "  a.txt\n",
     "",
     one_improper,
     0},
    {"status_then_quiet",
     {"--status", "--quiet", "key"},
     "junk\n" + A + "  a.txt\n" + Z + "  b.txt\n",
     "b.txt: FAILED\n",
     one_improper + one_mismatch,
     1},
    {"quiet_then_status", {"--quiet", "--status", "key"}, "junk\n" + Z + "  b.txt\n", "", "", 1},
    {"strict_stays",
     {"--strict", "--status", "--warn", "key"},
     "junk\n" + A + "  a.txt\n",
     "a.txt: OK\n",
     improper_line(1) + one_improper,
     1},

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

CLI_TABLE(check_cli, output_diagnostics_and_status, cases,
          expect_run(GetParam(), list_dir(), {"--check"}));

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
                         improper_line(2) + one_improper + one_unreadable);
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
    // Both streams arrive in r.out in the order they were written. Standard output that is not a
    // terminal is normally buffered in full, so a verdict not flushed before a diagnostic would
    // turn up after it and fail the comparison.
    opts.stderr_to_stdout = true;
    opts.input = A + "  a.txt\n" + A + "  missing\n" + Z + "  b.txt\n";
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    // For the missing file the diagnostic precedes its verdict, and the summaries wait for the end
    // of the list.
    EXPECT_EQ(r.out, "a.txt: OK\n" + missing_err + "missing: FAILED open or read\nb.txt: FAILED\n" +
                         one_unreadable + one_mismatch);
    EXPECT_EQ(r.status, 1);

    // The next run takes its files from the arguments, so the list is no longer wanted on standard
    // input.
    opts.input.clear();
    r = run_program(KEYEDSUM_PATH, {"--keep-going", "key", "a.txt", "missing", "b.txt"}, opts);
    // Outside check mode a file that cannot be opened leaves no line among the digests, just its
    // diagnostic in the place where its digest would have stood.
    EXPECT_EQ(r.out, A + "  a.txt\n" + missing_err + known::b_txt + "  b.txt\n");
    EXPECT_EQ(r.status, 1);
}

// The lists openssl writes are read as they are.
TEST(check_peer, list_written_by_openssl) {
    run_options opts;
    opts.cwd = list_dir();
    // Status 77 stands for a missing openssl and is tested below before any other failure. Thanks
    // to exec the shell is replaced, so any other status is openssl's own.
    run_result peer = run_program(
        "/bin/sh",
        {"-c", "command -v openssl >/dev/null || exit 77; exec openssl dgst -sha256 -hmac key "
               "a.txt b.txt big empty"},
        opts);
    if (peer.status == 77) GTEST_SKIP() << "openssl is not installed";
    ASSERT_EQ(peer.status, 0) << peer.err;
    // Confirms that openssl computes the same digest and writes the expected form before its
    // output serves as a list. The prefix before the parenthesis is left out because it differs
    // between openssl versions: both HMAC-SHA256 and HMAC-SHA2-256 occur.
    ASSERT_NE(peer.out.find("(a.txt)= " + A), std::string::npos) << peer.out;
    opts.input = peer.out;
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.out, "a.txt: OK\nb.txt: OK\nbig: OK\nempty: OK\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Under another key every line fails.
    r = run_program(KEYEDSUM_PATH, {"--check", "--quiet", "yek"}, opts);
    // The list is still in opts.input, and its four lines give the count of 4. A reader that
    // accepted any digest would pass the run above but not this one.
    EXPECT_EQ(r.err, warning("4 computed checksums did NOT match"));
    EXPECT_EQ(r.status, 1);
}

// Lists of the same shapes, one with SHA-256 digests for sha256sum -c and
// one with HMACs for keyedsum --check, get the same verdicts, summaries and
// status: the BSD form and its mix with the other, tabs, comments, empty and
// blank lines, and the options that override each other.  The messages are
// compared after mapping sha256sum's wording onto keyedsum's.
struct peer_case {
    const char *name;
    std::vector<std::string> options;
    std::string list;        // D: the digest of "abc", Z: a wrong one
    std::string second_list; // when not empty, both are named lists
};

const std::vector<peer_case> peer_cases = {
    {"bsd", {}, "D a\n", ""},
    {"mode_blank", {}, "D  a\n", ""},
    {"mode_star", {}, "D *a\n", ""},
    {"bsd_then_marks", {}, "D a\nD  a\nD *a\n", ""},
    {"marks_then_bsd", {"--warn"}, "D  a\nD a\nD *a\nD\ta\n", ""},
    {"tabs", {}, "D\ta\nD\t a\nD\t*a\n", ""},
    {"tab_then_mark", {"--warn"}, "D\t a\nD\ta\n", ""},
    {"one_byte_names", {}, "D  \nD x\nD *\n", ""},
    {"too_short", {"--warn"}, "D \nD\n", ""},
    {"comments_and_blanks", {"--warn"}, "#c\n\n\r\n \n\t\n#D  x\nD  a\n", ""},
    {"only_comments", {}, "# x\n\n", ""},
    {"escaped_bsd", {}, "\\D a\n\\D  a\n", ""},
    {"mismatch_bsd", {}, "Z a\nD x\n", ""},
    {"crlf", {}, "D a\r\nD x\r\n", ""},
    {"status_then_warn", {"--status", "--warn"}, "junk\nD a\nZ x\n", ""},
    {"warn_then_status", {"--warn", "--status"}, "junk\nD a\nZ x\n", ""},
    {"quiet_then_warn", {"--quiet", "--warn"}, "junk\nD a\nZ x\n", ""},
    {"warn_then_quiet", {"--warn", "--quiet"}, "junk\nD a\nZ x\n", ""},
    {"status_then_quiet", {"--status", "--quiet"}, "junk\nD a\nZ x\n", ""},
    {"quiet_then_status", {"--quiet", "--status"}, "junk\nD a\nZ x\n", ""},
    {"two_lists_mode_first", {}, "D  a\n", "D a\n"},
    {"two_lists_bsd_first", {}, "D a\n", "D  a\nD *a\n"},
};

std::string with_digests(std::string list, const std::string &digest) {
    for (size_t at; (at = list.find_first_of("DZ")) != std::string::npos;)
        list.replace(at, 1, list[at] == 'D' ? digest : std::string(64, '0'));
    return list;
}

// sha256sum's messages in keyedsum's words.
std::string as_keyedsum(const std::string &err) {
    std::string out;
    size_t at = 0;
    while (at < err.size()) {
        const size_t end = err.find('\n', at);
        std::string line = err.substr(at, end - at);
        at = end == std::string::npos ? err.size() : end + 1;
        line.replace(0, 11, "keyedsum: ");
        const auto replace = [&line](const std::string &from, const std::string &to) {
            const size_t i = line.find(from);
            if (i != std::string::npos) line.replace(i, from.size(), to);
        };
        replace("'standard input'", "standard input");
        replace(" SHA256 checksum line", " checksum line");
        const std::string no_file = ": No such file or directory";
        if (line.size() > no_file.size() && line.ends_with(no_file)) {
            std::string name = line.substr(10, line.size() - 10 - no_file.size());
            if (name.size() >= 2 && name.front() == '\'') name = name.substr(1, name.size() - 2);
            line = "keyedsum: can't open `" + name + "'" + no_file;
        }
        out += line + "\n";
    }
    return out;
}

TEST(check_peer, same_verdicts_as_sha256sum) {
    const std::string dir = make_scratch_dir("keyedsum-peer");
    for (const char *name : {"a", "x"})
        write_file(dir + "/" + name, "abc");
    run_options opts;
    opts.cwd = dir;
    const run_result probe = run_program("/bin/sh", {"-c", "command -v sha256sum"}, opts);
    if (probe.status != 0) GTEST_SKIP() << "sha256sum is not installed";
    const std::string sha256_abc =
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    for (const peer_case &c : peer_cases) {
        SCOPED_TRACE(c.name);
        const auto run_both = [&](const std::string &digest, bool peer) {
            std::vector<std::string> args = {"-c", "exec sha256sum \"$@\"", "sh", "--check"};
            if (!peer) args = {"--check"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (!peer) args.push_back("key");
            run_options o = opts;
            if (c.second_list.empty()) {
                o.input = with_digests(c.list, digest);
            } else {
                write_file(dir + "/one", with_digests(c.list, digest));
                write_file(dir + "/two", with_digests(c.second_list, digest));
                args.push_back("one");
                args.push_back("two");
            }
            return run_program(peer ? "/bin/sh" : KEYEDSUM_PATH, args, o);
        };
        const run_result peer = run_both(sha256_abc, true);
        const run_result r = run_both(A, false);
        EXPECT_EQ(r.out, peer.out);
        EXPECT_EQ(r.err, as_keyedsum(peer.err));
        EXPECT_EQ(r.status, peer.status);
    }
}

} // namespace
