// Which words in front of the key are options: --key-file and --jobs with
// their value as the next argument, -c for --check, and any other word of
// two hyphens and a letter a usage error rather than the key.  A key that
// begins with a single hyphen is still the key, as it always was.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

// Computed once with Python's hmac module: rel.tar.gz under the bytes of
// the file "key".  Under the key "--key-file" it would be 54b8c2e0...
constexpr char release_digest[] =
    "6eab7f11898d1c657c773cbc0cc1a51957da25d63704583f490c3afdcab246b7";

// The sample files, and a key file with a release beside them, written once.
const std::string &word_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = sample_dir();
    write_file(dir + "/key", "\x00k3y\xff from a file\n"s);
    write_file(dir + "/rel.tar.gz", "release tarball bytes\n");
    write_file(dir + "/SUMS", release_digest + "  rel.tar.gz\n"s);
    write_file(dir + "/a.sums", known::a_txt + "  a.txt\n"s);
    return dir;
}

std::string cannot_open(const std::string &name) {
    return "keyedsum: can't open `" + name + "': No such file or directory\n";
}

const std::string release_line = line(release_digest, "rel.tar.gz");
const std::string line_a_b = line(known::a_txt, "a.txt") + line(known::b_txt, "b.txt");
const std::string jobs_error = usage_error("the --jobs option needs a number from 0 to 1024");

// The HMAC of a.txt ("abc") under other keys, from Python's hmac module.
constexpr char abc_key_a_txt[] =
    "2f02e24ae2e1fe880399f27600afa88364e6062bf9bbe114b32fa8f23d03608a"; // "abc"
constexpr char c_key_a_txt[] =
    "f202ac5b45b99bfa566c379c1b8077c10af94bac3eedd785e22ea101e0b69fc9"; // "-c"
constexpr char chek_key_a_txt[] =
    "d14552074e7c75945af016f3d1baf83ab4ff4cc923e6450918a63dcba20ce029"; // "--chek"

const std::vector<cli_case> value_cases = {
    // The command line that once signed with the key "--key-file".
    {"key_file_then_file_name", {"--key-file", "key", "rel.tar.gz"}, "", release_line, "", 0},
    {"key_file_then_file_name_check",
     {"--check", "--key-file", "key", "SUMS"},
     "",
     "rel.tar.gz: OK\n",
     "",
     0},
    {"key_file_then_file_name_stdin",
     {"--key-file", "key"},
     "release tarball bytes\n",
     release_digest + "\n"s,
     "",
     0},
    {"key_file_then_options",
     {"--key-file", "key", "--tag", "rel.tar.gz"},
     "",
     "HMAC-SHA256 (rel.tar.gz) = "s + release_digest + "\n",
     "",
     0},
    // The next argument is the value whatever it looks like, as after "=":
    // the sample file "--binary" holds "abc".
    {"key_file_value_looks_like_an_option",
     {"--key-file", "--binary", "a.txt"},
     "",
     line(abc_key_a_txt, "a.txt"),
     "",
     0},
    {"key_file_value_swallows_version",
     {"--key-file", "--version"},
     "",
     "",
     usage_error("can't read key file `--version': No such file or directory"),
     1},
    {"key_file_last",
     {"--key-file"},
     "",
     "",
     usage_error("option '--key-file' requires an argument"),
     1},
    {"key_file_last_after_options",
     {"--binary", "--check", "--key-file"},
     "abc",
     "",
     usage_error("option '--key-file' requires an argument"),
     1},
    {"key_file_empty_next",
     {"--key-file", "", "a.txt"},
     "",
     "",
     usage_error("the --key-file option needs a file name"),
     1},
    {"key_file_both_forms",
     {"--key-file", "key", "--key-file=key", "a.txt"},
     "",
     "",
     usage_error("the --key-file option may be given only once"),
     1},
    {"key_file_after_the_key_is_a_file",
     {"k", "--key-file", "key"},
     "",
     "",
     cannot_open("--key-file"),
     1},

    {"jobs_then_number", {"--jobs", "4", "key", "a.txt", "b.txt"}, "", line_a_b, "", 0},
    {"jobs_then_zero", {"--jobs", "0", "--key-file", "key", "rel.tar.gz"}, "", release_line, "", 0},
    {"jobs_bad_value_not_overridden_by_the_next_argument_form",
     {"--jobs=x", "--jobs", "2", "key", "a.txt"},
     "",
     "",
     jobs_error,
     1},
    {"jobs_then_bad_number", {"--jobs", "1025", "key", "a.txt"}, "", "", jobs_error, 1},
    {"jobs_then_option", {"--jobs", "--version"}, "", "", jobs_error, 1},
    {"jobs_last", {"--jobs"}, "", "", usage_error("option '--jobs' requires an argument"), 1},
    {"jobs_last_after_key_file",
     {"--key-file=key", "--jobs"},
     "abc",
     "",
     usage_error("option '--jobs' requires an argument"),
     1},
    {"jobs_after_the_key_is_a_file", {"key", "--jobs", "2"}, "", "", cannot_open("--jobs"), 1},
    // The scan stops at --version before it sees the missing value.
    {"version_before_key_file_last", {"--version", "--key-file"}, "", version_text, "", 0},
};

const std::vector<cli_case> unknown_cases = {
    {"typo", {"--chek", "key", "SUMS"}, "", "", usage_error("unrecognized option '--chek'"), 1},
    {"typo_stdin_not_read",
     {"--chek", "key"},
     "abc",
     "",
     usage_error("unrecognized option '--chek'"),
     1},
    {"check_with_value",
     {"--check=SUMS"},
     "",
     "",
     usage_error("option '--check' doesn't allow an argument"),
     1},
    {"binary_with_empty_value",
     {"--binary=", "key", "a.txt"},
     "",
     "",
     usage_error("option '--binary' doesn't allow an argument"),
     1},
    {"help_with_value",
     {"--help=all"},
     "",
     "",
     usage_error("option '--help' doesn't allow an argument"),
     1},
    {"version_with_value",
     {"--version=1"},
     "",
     "",
     usage_error("option '--version' doesn't allow an argument"),
     1},
    // What follows "=" of an unknown word may be a key meant for it: not shown.
    {"unknown_with_value",
     {"--key=s3cret", "a.txt"},
     "",
     "",
     usage_error("unrecognized option '--key'"),
     1},
    {"upper_case", {"--Check", "key"}, "abc", "", usage_error("unrecognized option '--Check'"), 1},
    {"long_form_of_no_option",
     {"--c", "key"},
     "abc",
     "",
     usage_error("unrecognized option '--c'"),
     1},
    {"after_other_options",
     {"--binary", "--jobs", "2", "--bin", "key"},
     "abc",
     "",
     usage_error("unrecognized option '--bin'"),
     1},
    {"after_key_file_before_the_first_file",
     {"--key-file=key", "--chek", "rel.tar.gz"},
     "",
     "",
     usage_error("unrecognized option '--chek'"),
     1},
    // A file name that a glob put in front of the operands is shown as
    // names are in messages: it cannot split the message or forge another.
    {"unknown_word_shown_escaped",
     {"--key-file=key", "--x\nkeyedsum: WARNING: 1 computed checksum did NOT match=\x01",
      "rel.tar.gz"},
     "",
     "",
     usage_error("unrecognized option '--x\\nkeyedsum: WARNING: 1 computed checksum did NOT "
                 "match'"),
     1},
    {"unknown_word_escape_before_the_value",
     {"--x\ty\\z\x7f=\n", "key"},
     "",
     "",
     usage_error("unrecognized option '--x\\ty\\\\z\\x7f'"),
     1},
    // Errors come in the order of the scan.
    {"before_version",
     {"--chek", "--version"},
     "",
     "",
     usage_error("unrecognized option '--chek'"),
     1},
    {"before_a_missing_value",
     {"--chek", "--jobs"},
     "",
     "",
     usage_error("unrecognized option '--chek'"),
     1},
    {"after_version", {"--version", "--chek"}, "", version_text, "", 0},
    // After "--" such a word is the key; after the key, a file.
    {"after_double_dash_is_the_key",
     {"--", "--chek", "a.txt"},
     "",
     line(chek_key_a_txt, "a.txt"),
     "",
     0},
    {"after_the_key_is_a_file", {"key", "--chek"}, "", "", cannot_open("--chek"), 1},
    {"after_the_first_file_is_a_file",
     {"--key-file=key", "rel.tar.gz", "--chek"},
     "",
     release_line,
     cannot_open("--chek"),
     1},

    // -c is --check, in every way.
    {"c_stdin_list", {"-c", "key"}, known::a_txt + "  a.txt\n"s, "a.txt: OK\n", "", 0},
    {"c_list", {"-c", "--quiet", "key", "a.sums"}, "", "", "", 0},
    {"c_key_file_list", {"-c", "--key-file", "key", "SUMS"}, "", "rel.tar.gz: OK\n", "", 0},
    {"c_with_binary",
     {"--binary", "-c", "key"},
     "",
     "",
     usage_error("the --binary option is meaningless when verifying checksums"),
     1},
    {"c_enables_check_only_options", {"--status", "-c", "key", "a.sums"}, "", "", "", 0},
    {"c_alone", {"-c"}, "", "", usage + try_help, 1},
    {"c_after_double_dash_is_the_key",
     {"--", "-c", "a.txt"},
     "",
     line(c_key_a_txt, "a.txt"),
     "",
     0},
    {"c_after_the_key_is_a_file", {"key", "-c"}, "", "", cannot_open("-c"), 1},
};

// Command lines of the first release whose key begins with one hyphen (or
// with two and no letter): still the key, with the warning.
struct hyphen_key_sample {
    const char *name; // of the cases
    const char *key;
    const char *digest_a_txt; // from Python's hmac module
};
constexpr hyphen_key_sample hyphen_keys[] = {
    {"k", "-k", known::hyphen_key_a_txt},
    {"secret", "-secret", "6b35a701c669f1b185ba05c075542db961eaade688fdb7850d9c085eba32fce4"},
    {"cq", "-cq", "7ed4abe65249f3b961488ae6bd476f1a45ad5de11283b6584b91505d9cc66b6c"},
    {"c_equals", "-c=SUMS", "091914cbbcec86e78e645b9c3892992342fe64bb5a04e644002c95453a6101ad"},
    {"h", "-h", "353d9c7a21221051e650b654c5f1fa9ac510bb3b5f5064abf28b468d5f1c75ab"},
    {"V", "-V", "a20089ecd8da762addb2d1b57b966d6b1712615b79ad79f3224f8ce3334f3298"},
    {"b", "-b", "e0fba3b0d682687c79a8d98116fbe0f00c681bf2bf46da2da3618d083dac3a05"},
    {"three_hyphens", "---x", "573b6eb9bd3ebef0d66214975d37eca279d83b67e6ba41c7e0cac6aff4051c5b"},
    {"two_and_a_digit", "--1", "d086908c462807f34f3bbaa84a51ff6196eed5570991b7f0ac1ab70d60f36aee"},
    {"two_and_equals", "--=x", "18cbaae1a3f2198f737d2b10a0e2af894f512b07c05ebe99a85df5b0fa47c9db"},
};

// For each such key, every shape of command line the first release took.
std::vector<cli_case> hyphen_key_cases() {
    static std::vector<std::string> names; // the case names outlive the cases
    std::vector<cli_case> cases;
    auto add = [&](const std::string &name, std::vector<std::string> args, std::string input,
                   std::string out, std::string err, int status) {
        names.push_back(name);
        cases.push_back(
            {nullptr, std::move(args), std::move(input), std::move(out), std::move(err), status});
    };
    for (const hyphen_key_sample &k : hyphen_keys) {
        const std::string key = k.key, digest = k.digest_a_txt, tag = k.name;
        add(tag + "_file", {key, "a.txt"}, "", line(digest, "a.txt"), hyphen_key_warning, 0);
        add(tag + "_stdin", {key}, "abc", digest + "\n", hyphen_key_warning, 0);
        add(tag + "_binary_twice", {"--binary", "--binary", key, "a.txt", "a.txt"}, "",
            unhex(digest) + unhex(digest), hyphen_key_warning, 0);
        add(tag + "_after_double_dash", {"--", key, "a.txt"}, "", line(digest, "a.txt"), "", 0);
        add(tag + "_then_option_words_as_files", {key, "--binary", "--version", "--chek"}, "",
            line(digest, "--binary"), hyphen_key_warning + cannot_open("--version"), 1);
        add(tag + "_then_double_dash_as_a_file", {key, "--"}, "", "",
            hyphen_key_warning + cannot_open("--"), 1);
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}

// The three tables, each a suite of its own.
CLI_TABLE(value_in_next_argument, output_diagnostics_and_status, value_cases,
          expect_run(GetParam(), word_dir()));
CLI_TABLE(unknown_option, output_diagnostics_and_status, unknown_cases,
          expect_run(GetParam(), word_dir()));
CLI_TABLE(hyphen_key, output_diagnostics_and_status, hyphen_key_cases(),
          expect_run(GetParam(), word_dir()));

} // namespace
