// keyedsum's options beyond --binary: --help, --tag, --zero, --keep-going,
// the usage errors, and the warning for a key that looks like an option.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

// The whole text --help must print on standard output, compared to the last byte, so a change in
// the program's help has to be repeated here. The name keyedsum is written into it, so it fits
// only runs started under that name; the last test in this file covers another one. It and the
// strings below must stay above the table that uses them, because objects at namespace scope are
// initialized in the order they are defined within one source file.
const std::string help_text =
    "Usage: keyedsum [OPTION]... [--] KEY [FILE]...\n"
    "  or:  keyedsum [OPTION]... --key-file=KEYFILE [FILE]...\n"
    "  or:  keyedsum --check [OPTION]... [--] KEY [LIST]...\n"
    "  or:  keyedsum --check [OPTION]... --key-file=KEYFILE [LIST]...\n"
    "Print or check HMAC-SHA-256 checksums of files under a key.\n"
    "With no FILE or LIST, read standard input; a FILE or LIST of - is a file\n"
    "called \"-\".  Options count only in front of the key, each written in full;\n"
    "the value of --key-file or --jobs may also be the next argument.  A KEY that\n"
    "begins with two hyphens and a letter must follow --; any other KEY that\n"
    "begins with '-' is taken with a warning, and belongs after -- too.\n"
    "\n"
    "  --binary            write each digest as its raw 32 bytes, with no name\n"
    "  -c, --check         read checksum lists and verify the files they name\n"
    "  --key-file=KEYFILE  the key is the bytes of KEYFILE; no KEY operand is taken\n"
    "  --tag               write BSD-style lines: HMAC-SHA256 (FILE) = HEX\n"
    "  --zero              end each line with a zero byte; escape no file name\n"
    "  --keep-going        go on after a file that cannot be opened or read\n"
    "  --jobs=N            hash up to N files at once, on as many threads (0: one per\n"
    "                      processor); the output is the same as with one\n"
    "  --progress          show bytes done, rate and time left on standard error\n"
    "                      while it is a terminal\n"
    "\n"
    "The following five options are useful only when verifying checksums:\n"
    "  --ignore-missing    do not fail or report status for missing files\n"
    "  --quiet             do not print OK for each successfully verified file\n"
    "  --status            do not output anything, status code shows success\n"
    "  --strict            exit non-zero for improperly formatted checksum lines\n"
    "  --warn              warn about improperly formatted checksum lines\n"
    "\n"
    "  --help              display this help and exit\n"
    "  --version           output version information and exit\n"
    "  --                  end the options: the next argument is the key\n"
    "\n"
    "A LIST holds the lines that keyedsum writes, with or without --tag, or those\n"
    "of 'openssl dgst -sha256 -hmac KEY'.  A KEY on the command line can be seen\n"
    "by other users while keyedsum starts, and stays in the shell's history; a\n"
    "key file does not.\n"
    "\n"
    "Exit status: 0 when every FILE was hashed, or every listed file read and\n"
    "matched; 1 for a usage error, a file that cannot be read or written, or a\n"
    "failed check; 2 when the self-test failed.\n"
    "\n"
    "Report bugs to <bugs@tarnwick.example.org>.\n";

// Computed once with Python's hmac module.
constexpr char check_key_abc[] =
    "d1652ba0afe12923ba2d70b04f11519617794df965e6bc522b48b837eb269953"; // key "--check"
// Expected for the arguments -- --help with abc on standard input. Without the -- the same word
// prints the help instead. Digests like this one are char arrays, so the cases add "\n"s rather
// than "\n": two plain literals cannot be joined with +, and the suffix makes the result a
// std::string.
constexpr char help_key_abc[] =
    "a0c6c0b9e719d263e53fa8e0df5739794165b2beb5986e63629a2038f6b80c90"; // key "--help"
// Used for a.txt rather than for standard input. The same digest serves both, since a.txt holds
// the bytes abc: the tag_stdin case feeds abc and expects known::a_txt.
constexpr char abbreviated_key_abc[] =
    "b96f36aeda2146a3a290f9eff3e3021d86988625831bdb4f75f7b93d1db9c226"; // key "--che"
// Here the hyphen is the key and abc comes from standard input. Not to be confused with
// known::dash, the digest under the key "key" of a file called "-". The tag_file_called_dash case
// supplies abc as input as well, so reading standard input by mistake would give known::a_txt and
// fail.
constexpr char dash_key_abc[] =
    "8495b8b8bc8d83c421cce15199e05d59eed9b646ea7c2bb07e99ad9a8a8ebd2d"; // key "-"

// Expected standard error when an option that needs --check is given without it. The caller passes
// the option with its hyphens, and where a case gives two such options, the one the program is
// expected to name. For --strict with --warn that is --warn, and --strict also gives way to
// --quiet and --ignore-missing; it is named only where it stands alone.
std::string meaningful_only(const std::string &option) {
    // Only the bare message is built here. The program name in front and the line pointing to
    // --help are left to usage_error, so neither may be added to the text.
    return usage_error("the " + option + " option is meaningful only when verifying checksums");
}

// One message covers every way a value can be wrong: empty, just past the limit (1025), too large
// for 64 bits (99999999999999999999), negative, or with trailing letters (2x). It is also what
// --jobs a.txt gives, because a.txt is then taken as the number. A bad value fails even when a
// later --jobs=2 would have replaced it.
const std::string jobs_error = usage_error("the --jobs option needs a number from 0 to 1024");
// The default output for both files, in operand order, with two spaces between digest and name.
// The --jobs cases share it, so they fail if the number of threads changes the order or the text.
// progress_check feeds the same lines back in as a checksum list. The s suffix on the first
// literal makes the rest of the chain std::string additions.
const std::string line_a_b = known::a_txt + "  a.txt\n"s + known::b_txt + "  b.txt\n";
// The digest of a.txt when -- makes --jobs the key. Without the -- the same two words are an
// option and its value, which ends in jobs_error.
constexpr char jobs_key_a_txt[] =
    "fa89264bb10d177cedd09d2e89fd7457a952c63d33feb87414d3a65094bfb984"; // key "--jobs"
// Relies on the sample directory having no file called missing. The closing newline is part of the
// string, so messages can be joined: keep_going expects this one followed by subdir_err, in the
// order of the operands.
const std::string missing_err = "keyedsum: can't open `missing': No such file or directory\n";
// A directory reaches a different failure from a missing file. On Linux it can be opened for
// reading, and only the read fails, hence "error reading" and not "can't open". With both, the
// cases cover a failure at each step.
const std::string subdir_err = "keyedsum: error reading `subdir': Is a directory\n";

// Each row gives a name, the arguments, standard input, expected standard output, expected
// standard error and the exit status. Rows that expect a zero byte append '\0' or "\0"s; a plain
// "\0" would be taken as an empty C string and add nothing. When --check meets several options it
// does not allow, --zero is named before --tag, and --tag before --binary: --binary --tag --check
// reports --tag. Keep that ranking when adding a combination.
const std::vector<cli_case> cases = {
    // --help ends the scan at once, like --version; after the key it is a file.
    {"help", {"--help"}, "", help_text, "", 0},
    {"help_after_options", {"--binary", "--check", "--help", "--version"}, "", help_text, "", 0},
    {"help_before_a_bad_option", {"--help", "--key-file="}, "", help_text, "", 0},
    {"help_after_key_is_a_file",
     {"key", "--help"},
     "",
     "",
     "keyedsum: can't open `--help': No such file or directory\n",
     1},
    {"double_dash_then_help_is_the_key", {"--", "--help"}, "abc", help_key_abc + "\n"s, "", 0},

    // A key that is one of the new words follows "--".
    {"double_dash_then_check_is_the_key", {"--", "--check"}, "abc", check_key_abc + "\n"s, "", 0},
    {"check_after_key_is_a_file",
     {"key", "--check"},
     "",
     "",
     "keyedsum: can't open `--check': No such file or directory\n",
     1},

    // --tag: BSD-style lines, "-" naming standard input.
    {"tag",
     {"--tag", "key", "a.txt", "b.txt"},
     "",
     "HMAC-SHA256 (a.txt) = "s + known::a_txt + "\nHMAC-SHA256 (b.txt) = " + known::b_txt + "\n",
     "",
     0},
    {"tag_stdin", {"--tag", "key"}, "abc", "HMAC-SHA256 (-) = "s + known::a_txt + "\n", "", 0},
    {"tag_file_called_dash",
     {"--tag", "key", "-"},
     "abc",
     "HMAC-SHA256 (-) = "s + known::dash + "\n",
     "",
     0},

    // --zero: a zero byte ends each line.
    {"zero",
     {"--zero", "key", "a.txt", "b.txt"},
     "",
     known::a_txt + "  a.txt"s + '\0' + known::b_txt + "  b.txt" + '\0',
     "",
     0},
    {"zero_stdin", {"--zero", "key"}, "abc", known::a_txt + "\0"s, "", 0},
    {"tag_zero",
     {"--zero", "--tag", "key", "a.txt"},
     "",
     "HMAC-SHA256 (a.txt) = "s + known::a_txt + '\0',
     "",
     0},

    // --keep-going: every input that can be read gets its digest; status 1.
    {"keep_going",
     {"--keep-going", "key", "a.txt", "missing", "subdir", "b.txt"},
     "",
     known::a_txt + "  a.txt\n"s + known::b_txt + "  b.txt\n",
     missing_err + subdir_err,
     1},
    {"keep_going_binary",
     {"--binary", "--keep-going", "key", "missing", "a.txt"},
     "",
     unhex(known::a_txt),
     missing_err,
     1},
    {"keep_going_all_fine",
     {"--keep-going", "key", "a.txt"},
     "",
     known::a_txt + "  a.txt\n"s,
     "",
     0},
    {"keep_going_last_fails", {"--keep-going", "key", "subdir"}, "", "", subdir_err, 1},

    // --jobs=N takes 0 to 1024 (0: one job per processor); the last one given
    // counts.  Without "=" the next argument is N.
    {"jobs", {"--jobs=2", "key", "a.txt", "b.txt"}, "", line_a_b, "", 0},
    {"jobs_zero_and_leading_zeros",
     {"--jobs=0", "--jobs=0003", "key", "a.txt", "b.txt"},
     "",
     line_a_b,
     "",
     0},
    {"jobs_largest", {"--jobs=1024", "key", "a.txt", "b.txt"}, "", line_a_b, "", 0},
    {"jobs_empty", {"--jobs=", "key", "a.txt"}, "", "", jobs_error, 1},
    {"jobs_too_many", {"--jobs=1025", "key", "a.txt"}, "", "", jobs_error, 1},
    {"jobs_huge", {"--jobs=99999999999999999999", "key", "a.txt"}, "", "", jobs_error, 1},
    {"jobs_negative", {"--jobs=-1", "key", "a.txt"}, "", "", jobs_error, 1},
    {"jobs_not_a_number", {"--jobs=2x", "key", "a.txt"}, "", "", jobs_error, 1},
    {"jobs_bad_even_when_overridden",
     {"--jobs=x", "--jobs=2", "key", "a.txt"},
     "",
     "",
     jobs_error,
     1},
    {"jobs_without_equals_takes_the_next_argument", {"--jobs", "a.txt"}, "", "", jobs_error, 1},
    {"double_dash_then_jobs_is_the_key",
     {"--", "--jobs", "a.txt"},
     "",
     jobs_key_a_txt + "  a.txt\n"s,
     "",
     0},
    {"jobs_after_key_is_a_file",
     {"key", "--jobs=2"},
     "",
     "",
     "keyedsum: can't open `--jobs=2': No such file or directory\n",
     1},
    // --progress is accepted and silent when standard error is no terminal.
    {"progress_not_a_terminal", {"--progress", "key", "a.txt", "b.txt"}, "", line_a_b, "", 0},
    {"progress_binary_stdin", {"--progress", "--binary", "key"}, "abc", unhex(known::a_txt), "", 0},
    {"progress_check", {"--progress", "--check", "key"}, line_a_b, "a.txt: OK\nb.txt: OK\n", "", 0},

    // Usage errors: one line, then the pointer to --help; nothing is read.
    {"binary_check",
     {"--binary", "--check", "key"},
     "",
     "",
     usage_error("the --binary option is meaningless when verifying checksums"),
     1},
    {"binary_tag",
     {"--tag", "--binary", "key", "a.txt"},
     "",
     "",
     usage_error("the --binary and --tag options cannot be used together"),
     1},
    {"binary_zero",
     {"--binary", "--zero", "key", "a.txt"},
     "",
     "",
     usage_error("the --binary and --zero options cannot be used together"),
     1},
    {"check_tag",
     {"--check", "--tag", "key"},
     "",
     "",
     usage_error("the --tag option is meaningless when verifying checksums"),
     1},
    {"check_zero",
     {"--check", "--zero", "key"},
     "",
     "",
     usage_error("the --zero option is not supported when verifying checksums"),
     1},
    {"quiet_without_check", {"--quiet", "key", "a.txt"}, "", "", meaningful_only("--quiet"), 1},
    {"status_without_check", {"--status", "key", "a.txt"}, "", "", meaningful_only("--status"), 1},
    {"strict_without_check", {"--strict", "key", "a.txt"}, "", "", meaningful_only("--strict"), 1},
    {"warn_without_check", {"--warn", "key", "a.txt"}, "", "", meaningful_only("--warn"), 1},
    {"ignore_missing_without_check",
     {"--ignore-missing", "key"},
     "abc",
     "",
     meaningful_only("--ignore-missing"),
     1},
    // Two wrong combinations at once: the one named is the one sha256sum
    // names, whatever the order on the command line.
    {"check_tag_zero",
     {"--tag", "--zero", "--check", "key"},
     "",
     "",
     usage_error("the --zero option is not supported when verifying checksums"),
     1},
    {"check_binary_tag",
     {"--binary", "--tag", "--check", "key"},
     "",
     "",
     usage_error("the --tag option is meaningless when verifying checksums"),
     1},
    {"check_binary_zero",
     {"--binary", "--zero", "--check", "key"},
     "",
     "",
     usage_error("the --zero option is not supported when verifying checksums"),
     1},
    {"strict_warn_without_check",
     {"--strict", "--warn", "key", "a.txt"},
     "",
     "",
     meaningful_only("--warn"),
     1},
    {"strict_quiet_without_check",
     {"--strict", "--quiet", "key", "a.txt"},
     "",
     "",
     meaningful_only("--quiet"),
     1},
    {"strict_ignore_missing_without_check",
     {"--strict", "--ignore-missing", "key", "a.txt"},
     "",
     "",
     meaningful_only("--ignore-missing"),
     1},
    {"empty_key_file_name",
     {"--key-file=", "a.txt"},
     "",
     "",
     usage_error("the --key-file option needs a file name"),
     1},
    {"key_file_twice",
     {"--key-file=a.txt", "--key-file=a.txt", "b.txt"},
     "",
     "",
     usage_error("the --key-file option may be given only once"),
     1},
    // Errors of the scan come in its order: --version after one comes too late.
    {"bad_option_before_version",
     {"--key-file=", "--version"},
     "",
     "",
     usage_error("the --key-file option needs a file name"),
     1},
    {"version_before_bad_option", {"--version", "--key-file="}, "", version_text, "", 0},
    // No key: the usage line of old, and the pointer to --help once a new
    // option was given.
    {"no_key_after_new_option", {"--check"}, "", "", usage + try_help, 1},
    {"no_key_after_tag_and_double_dash", {"--tag", "--"}, "", "", usage + try_help, 1},
    {"no_key_after_binary_only", {"--binary", "--"}, "", "", usage, 1},
    // An abbreviation is no option, and never the key.
    {"abbreviation_is_an_error",
     {"--che", "a.txt"},
     "",
     "",
     usage_error("unrecognized option '--che'"),
     1},
    {"double_dash_then_abbreviation_is_the_key",
     {"--", "--che", "a.txt"},
     "",
     abbreviated_key_abc + "  a.txt\n"s,
     "",
     0},

    // A key that begins with '-' is still the key, after a warning.
    {"dash_key_stdin", {"-"}, "abc", dash_key_abc + "\n"s, hyphen_key_warning, 0},
    {"hyphen_key_binary",
     {"--binary", "-k", "a.txt"},
     "",
     unhex(known::hyphen_key_a_txt),
     hyphen_key_warning,
     0},
    {"hyphen_key_after_double_dash",
     {"--", "-k", "a.txt"},
     "",
     known::hyphen_key_a_txt + "  a.txt\n"s,
     "",
     0},
    {"hyphen_key_check",
     {"--check", "-k"},
     known::hyphen_key_a_txt + "  a.txt\n"s,
     "a.txt: OK\n",
     hyphen_key_warning,
     0},
    // With a key file every operand is a file, whatever it looks like.
    {"hyphen_operand_with_key_file",
     {"--key-file=a.txt", "-k"},
     "",
     "",
     "keyedsum: can't open `-k': No such file or directory\n",
     1},
};

// GetParam() is the row under test. The rows name their files without a directory, so they depend
// on sample_dir(), which is handed over with each one.
CLI_TABLE(options_cli, output_diagnostics_and_status, cases, expect_run(GetParam(), sample_dir()));

// The help names the program as it was started, like the usage line.
TEST(help, names_the_program_as_started) {
    // Shared by both runs below, so that the help and the diagnostic are produced under the same
    // name. No input or directory is set, as neither run gets as far as opening a file.
    run_options opts;
    // Only the name the program sees changes; KEYEDSUM_PATH still selects the executable. The
    // directory part must be dropped, so /opt/bin/hmacsum has to appear as hmacsum.
    opts.argv0 = "/opt/bin/hmacsum";
    // No other argument is needed, because --help is acted on before a missing key could be
    // reported.
    run_result r = run_program(KEYEDSUM_PATH, {"--help"}, opts);
    // Only the start of the help is compared, up to the point where the name has been seen. The 38
    // is the exact length of the literal, which stops inside [FILE]; change both together, since
    // compare also gives a nonzero result when the lengths differ.
    EXPECT_EQ(r.out.compare(0, 38, "Usage: hmacsum [OPTION]... [--] KEY [F"), 0) << r.out;
    EXPECT_EQ(r.status, 0);
    // Without --check this is a usage error, which takes the name through the diagnostics instead
    // of the help. It overwrites r, so the checks on the help must come first.
    r = run_program(KEYEDSUM_PATH, {"--quiet", "key"}, opts);
    // The name is expected twice, as the prefix and inside the suggested command. The text is
    // spelled out because meaningful_only has no parameter for the program name.
    EXPECT_EQ(r.err, "hmacsum: the --quiet option is meaningful only when verifying checksums\n"
                     "Try 'hmacsum --help' for more information.\n");
}

} // namespace
