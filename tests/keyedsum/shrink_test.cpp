// A file that shrinks while keyedsum has it mapped: the pages past its new
// end are gone, and touching them raises SIGBUS.  keyedsum must report a
// read error of that file, never crash and never print a digest of it.  The
// test build cuts the file right after a chosen mapping (fault_engine.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

// Larger than one read block, so that most of it is mapped, in five windows.
constexpr size_t shrinking_size = 9 << 20;

const std::string io_error = "keyedsum: error reading `shrinking': Input/output error\n";

struct shrink_case {
    const char *name;
    std::string fault; // which mapping, and what is left past its start
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const shrink_case &c, std::ostream *os) {
    *os << c.name;
}

const std::vector<shrink_case> cases = {
    {"whole_window_gone", "shrink 1 0", {"key", "shrinking"}, "", io_error, 1},
    {"cut_inside_a_page", "shrink 2 5000", {"key", "shrinking"}, "", io_error, 1},
    {"cut_in_the_last_window", "shrink 5 70000", {"key", "shrinking"}, "", io_error, 1},
    // Ten bytes short, inside the last page of the last window (the last
    // MiB): those read as zeros, without a fault.
    {"cut_in_the_last_page", "shrink 5 1048566", {"key", "shrinking"}, "", io_error, 1},
    {"digests_before_stay",
     "shrink 1 0",
     {"key", "a.txt", "shrinking", "b.txt"},
     known::a_txt + "  a.txt\n"s,
     io_error,
     1},
    {"keep_going",
     "shrink 1 0",
     {"--keep-going", "key", "shrinking", "a.txt"},
     known::a_txt + "  a.txt\n"s,
     io_error,
     1},
    {"check_mode",
     "shrink 1 0",
     {"--check", "key", "shrinking.list"},
     "shrinking: FAILED open or read\na.txt: OK\n",
     io_error + "keyedsum: WARNING: 1 listed file could not be read\n",
     1},
};

class shrink : public testing::TestWithParam<shrink_case> {};

TEST_P(shrink, is_a_read_error) {
    const shrink_case &c = GetParam();
    const std::string dir = sample_dir();
    // Made afresh for every run: the run cuts it.
    write_file(dir + "/shrinking", sample_big(shrinking_size));
    write_file(dir + "/shrinking.list",
               std::string(64, '0') + "  shrinking\n" + known::a_txt + "  a.txt\n");
    const std::string log = dir + "/shrink.log";
    std::remove(log.c_str());
    run_options opts;
    opts.argv0 = "keyedsum";
    opts.cwd = dir;
    opts.env = {{"KEYEDSUM_FAULT", c.fault}, {"KEYEDSUM_FAULT_LOG", log}};
    const run_result r = run_program(KEYEDSUM_FAULTY_PATH, c.args, opts);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    // The context of the file that shrank was released like any other.
    const context_log counts = read_context_log(log);
    ASSERT_TRUE(counts.read) << counts.text;
    EXPECT_EQ(counts.created, counts.released);
}

INSTANTIATE_TEST_SUITE_P(, shrink, testing::ValuesIn(cases), case_name);

// Which reader a file takes by its size: below 512 KiB it is read whole, and
// a cut at the first mapping never comes; from 512 KiB on, what follows the
// first 256 KiB block is mapped, and the same cut is the read error.
TEST(shrink_reader, mapped_from_512_kib_on) {
    const std::string dir = sample_dir();
    struct {
        size_t size;
        bool mapped;
    } cases[] = {{256 << 10, false}, {(512 << 10) - 1, false}, {512 << 10, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        write_file(dir + "/sized", sample_big(c.size));
        run_options opts;
        opts.cwd = dir;
        const run_result whole = run_program(KEYEDSUM_PATH, {"key", "sized"}, opts);
        ASSERT_EQ(whole.status, 0);
        opts.argv0 = "keyedsum";
        opts.env = {{"KEYEDSUM_FAULT", "shrink 1 0"}, {"KEYEDSUM_FAULT_LOG", dir + "/shrink.log"}};
        const run_result r = run_program(KEYEDSUM_FAULTY_PATH, {"key", "sized"}, opts);
        EXPECT_EQ(r.out, c.mapped ? "" : whole.out);
        EXPECT_EQ(r.err, c.mapped ? "keyedsum: error reading `sized': Input/output error\n" : "");
        EXPECT_EQ(r.status, c.mapped ? 1 : 0);
    }
}

// A file of the kernel's own file systems says a size it does not hold
// (sysfs gives a page for a few bytes): it ends early without being cut, and
// hashes as its bytes do, with any number of jobs.
TEST(shrink_reader, kernel_file_ends_before_its_size) {
    const char *path = "/sys/kernel/mm/transparent_hugepage/enabled";
    FILE *f = fopen(path, "rb");
    if (!f) GTEST_SKIP() << path << " cannot be read here";
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    fclose(f);
    const std::string dir = sample_dir();
    write_file(dir + "/copy", bytes);
    run_options opts;
    opts.cwd = dir;
    const run_result copy = run_program(KEYEDSUM_PATH, {"key", "copy"}, opts);
    ASSERT_EQ(copy.status, 0);
    const std::string digest = copy.out.substr(0, 64);
    for (const char *jobs : {"--jobs=1", "--jobs=2"}) {
        SCOPED_TRACE(jobs);
        const run_result r = run_program(KEYEDSUM_PATH, {jobs, "key", path}, opts);
        EXPECT_EQ(r.out, digest + "  " + path + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

} // namespace
