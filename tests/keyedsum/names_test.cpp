// File names with line feeds, carriage returns and backslashes: hashed into
// lines that cannot split or forge another line, then checked back.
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

TEST(names, failed_verdicts_escaped_diagnostics_raw) {
    run_options opts;
    opts.cwd = names_dir();
    // The first line names an existing file with a wrong digest, the second a file that
    // names_dir() never creates: one mismatch and one unreadable file, counted in separate
    // warnings.
    opts.input = "\\" + Z + "  line\\nfeed\n\\" + A + "  no\\nsuch\n";
    run_result r = run_program(KEYEDSUM_PATH, {"--check", "key"}, opts);
    EXPECT_EQ(r.out, "\\line\\nfeed: FAILED\n\\no\\nsuch: FAILED open or read\n");
    EXPECT_EQ(r.err, "keyedsum: can't open `no\nsuch': No such file or directory\n"
                     "keyedsum: WARNING: 1 listed file could not be read\n"
                     "keyedsum: WARNING: 1 computed checksum did NOT match\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
