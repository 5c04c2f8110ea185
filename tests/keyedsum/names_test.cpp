// File names with line feeds, carriage returns, backslashes and other control
// bytes: hashed into lines that cannot split or forge another line, checked
// back, and shown escaped in every message that names them.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

// Every file in names_dir() holds "abc", so this one digest under the key "key" fits them all.
const std::string A = known::a_txt;
// Has the length of a digest but matches no file here, so a line carrying it parses and then
// fails.
const std::string Z(64, '0');

struct name_case {
    std::string name;
    std::string written; // the name as a line shows it
    bool escaped;        // the line begins with a backslash
};

// In an escaped name the backslash is doubled too, so that reading it back can tell a real
// backslash from the start of \n or \r.
const std::vector<name_case> &names() {
    static const std::vector<name_case> list = {
        {"line\nfeed", "line\\nfeed", true},
        {"carriage\rreturn", "carriage\\rreturn", true},
        {"tail\r", "tail\\r", true},
        {"both\\and\nfeed", "both\\\\and\\nfeed", true},
        // Without a line feed or carriage return nothing changes.
        {"back\\slash", "back\\slash", false},
        {"\\lead", "\\lead", false},
        // The name that used to forge a line of its own for a file "b".
        {"a\n" + Z + "  b", "a\\n" + Z + "  b", true},
    };
    return list;
}

const std::string &names_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = make_scratch_dir("keyedsum-names");
    for (const name_case &n : names())
        write_file(dir + "/" + n.name, "abc");
    return dir;
}

// The names go last, after the options and key in args, and in the order of names(), which
// expected() follows as well.
run_result run_in_names(std::vector<std::string> args, const std::string &input = "") {
    for (const name_case &n : names())
        args.push_back(n.name);
    run_options opts;
    opts.cwd = names_dir();
    opts.input = input;
    return run_program(KEYEDSUM_PATH, args, opts);
}

// The marking backslash stands before head, not before the name: with head A and two spaces,
// "line\nfeed" gives \, the digest, two spaces, then line\nfeed on one line.
std::string expected(const std::string &head, const std::string &middle, const std::string &tail) {
    std::string out;
    for (const name_case &n : names())
        out += (n.escaped ? "\\" : "") + head + n.written + middle + tail;
    return out;
}

TEST(names, text_lines_escaped_and_checked_back) {
    run_result hashed = run_in_names({"key"});
    EXPECT_EQ(hashed.out, expected(A + "  ", "", "\n"));
    EXPECT_EQ(hashed.status, 0);

    // The output goes back in unchanged as the list, so OK for each name shows that unescaping
    // finds the very file that was hashed.
    run_options opts;
    opts.cwd = names_dir();
    opts.input = hashed.out;
    run_result checked = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(checked.out, expected("", ": OK", "\n"));
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.status, 0);
}

TEST(names, tag_lines_escaped_and_checked_back) {
    run_result hashed = run_in_names({"--tag", "key"});
    EXPECT_EQ(hashed.out, expected("HMAC-SHA256 (", ") = " + A, "\n"));
    run_options opts;
    opts.cwd = names_dir();
    opts.input = hashed.out;
    run_result checked = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(checked.out, expected("", ": OK", "\n"));
    EXPECT_EQ(checked.status, 0);
}

// A zero byte cannot occur in a file name, so it ends each record without doubt and the names stay
// raw, with no leading backslash either.
TEST(names, zero_escapes_nothing) {
    std::string want;
    for (const name_case &n : names())
        want += A + "  " + n.name + '\0';
    EXPECT_EQ(run_in_names({"--zero", "key"}).out, want);
}

// The verdict lines keep sha256sum's escaping, which only line feeds and
// carriage returns call for; the message beside them shows every control
// byte.
TEST(names, failed_verdicts_and_their_messages_escaped) {
    run_options opts;
    opts.cwd = names_dir();
    opts.input = "\\" + Z + "  line\\nfeed\n\\" + A + "  no\\nsuch\n" + A + "  tab\tbed\x1b\n";
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.out, "\\line\\nfeed: FAILED\n\\no\\nsuch: FAILED open or read\n"
                     "tab\tbed\x1b: FAILED open or read\n");
    EXPECT_EQ(r.err, "keyedsum: can't open `no\\nsuch': No such file or directory\n"
                     "keyedsum: can't open `tab\\tbed\\x1b': No such file or directory\n"
                     "keyedsum: WARNING: 2 listed files could not be read\n"
                     "keyedsum: WARNING: 1 computed checksum did NOT match\n");
    EXPECT_EQ(r.status, 1);
}

// Every message that names a file, input or list: a name with a control
// byte is shown with it escaped, so that it cannot split the message or
// forge another; every other name, backslashes and all, as it is.
const std::string &shown_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = make_scratch_dir("keyedsum-shown");
    std::filesystem::create_directory(dir + "/dir\n");
    write_file(dir + "/l\tst", "junk\n");
    write_file(dir + "/miss\x01.list", A + "  missing\n");
    write_file(dir + "/a", "abc");
    return dir;
}

const std::string no_such = "': No such file or directory\n";
const std::string long_name = std::string(5000, 'n') + "\x01";

const std::vector<cli_case> shown_cases = {
    {"open_line_feed", {"key", "no\nsuch"}, "", "", "keyedsum: can't open `no\\nsuch" + no_such, 1},
    {"forged_warning",
     {"key", "x\nkeyedsum: WARNING: 0 computed checksums did NOT match"},
     "",
     "",
     "keyedsum: can't open `x\\nkeyedsum: WARNING: 0 computed checksums did NOT match" + no_such,
     1},
    {"every_escape",
     {"key", "t\tr\rb\\e\x1b[2J\x7f\x01\x1f~"},
     "",
     "",
     "keyedsum: can't open `t\\tr\\rb\\\\e\\x1b[2J\\x7f\\x01\\x1f~" + no_such,
     1},
    {"backslash_alone_unchanged",
     {"key", "back\\slash\\x01"},
     "",
     "",
     "keyedsum: can't open `back\\slash\\x01" + no_such,
     1},
    {"high_bytes_unchanged",
     {"key", "caf\xc3\xa9 \xff"},
     "",
     "",
     "keyedsum: can't open `caf\xc3\xa9 \xff" + no_such,
     1},
    {"long_name",
     {"key", long_name},
     "",
     "",
     "keyedsum: can't open `" + long_name.substr(0, 5000) + "\\x01': File name too long\n",
     1},
    {"error_reading",
     {"key", "dir\n"},
     "",
     "",
     "keyedsum: error reading `dir\\n': Is a directory\n",
     1},
    {"keep_going",
     {"--keep-going", "key", "a\r", "a", "b\r"},
     "",
     A + "  a\n",
     "keyedsum: can't open `a\\r" + no_such + "keyedsum: can't open `b\\r" + no_such,
     1},
    {"list_open",
     {"--check", "key", "list\n", "l\tst"},
     "",
     "",
     "keyedsum: can't open `list\\n" + no_such +
         "keyedsum: l\\tst: no properly formatted checksum lines found\n",
     1},
    {"list_reading",
     {"--check", "key", "dir\n"},
     "",
     "",
     "keyedsum: error reading `dir\\n': Is a directory\n",
     1},
    {"list_warn",
     {"--check", "--warn", "key", "l\tst"},
     "",
     "",
     "keyedsum: l\\tst: 1: improperly formatted checksum line\n"
     "keyedsum: l\\tst: no properly formatted checksum lines found\n",
     1},
    {"list_nothing_verified",
     {"--check", "--ignore-missing", "key", "miss\x01.list"},
     "",
     "",
     "keyedsum: miss\\x01.list: no file was verified\n",
     1},
    {"key_file",
     {"--key-file=k\ney", "a"},
     "",
     "",
     "keyedsum: can't read key file `k\\ney" + no_such + try_help,
     1},
};

CLI_TABLE(shown_names, output_diagnostics_and_status, shown_cases,
          expect_run(GetParam(), shown_dir()));

} // namespace
