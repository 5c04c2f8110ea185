// The text of the --progress line: sizes in binary units, the rate in
// decimal ones, the time left rounded up, and nothing it cannot know.  How
// the line is drawn on a terminal is tested in a real one (progress.sh).
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "hash_mode.h"
#include "keyedsum_fixture.h"
#include "progress.h"

namespace {

using namespace std::string_literals;

constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;

struct text_case {
    const char *name;
    std::uint64_t done;
    bool known;
    std::uint64_t total;
    double seconds;
    const char *text;
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const text_case &c, std::ostream *os) {
    *os << c.name;
}

const text_case cases[] = {
    {"the_example", 3435973837, true, 10 * GiB, 2.454,
     "ks: 3.2 GiB of 10.0 GiB, 1.4 GB/s, 0:05 left"},
    {"nothing_yet", 0, true, 10 * GiB, 0.5, "ks: 0 B of 10.0 GiB, 0 B/s"},
    {"no_total", 512, false, 0, 0.5, "ks: 512 B, 1.0 kB/s"},
    {"bytes_and_kib", 1023, true, 1024, 1.0, "ks: 1023 B of 1.0 KiB, 1.0 kB/s, 0:00 left"},
    {"rounds_into_the_next_unit", MiB - 1, false, 0, 1.0, "ks: 1.0 MiB, 1.0 MB/s"},
    {"rate_below_a_kilobyte", 999, false, 0, 1.0, "ks: 999 B, 999 B/s"},
    {"minutes_left", 1 * GiB, true, 61 * GiB, 10.0,
     "ks: 1.0 GiB of 61.0 GiB, 107.4 MB/s, 10:00 left"},
    {"hours_left", 1 * MiB, true, 4 * GiB, 1.0, "ks: 1.0 MiB of 4.0 GiB, 1.0 MB/s, 1:08:15 left"},
    {"done_all", 5 * MiB, true, 5 * MiB, 2.0, "ks: 5.0 MiB of 5.0 MiB, 2.6 MB/s, 0:00 left"},
    // A file that grew: its total was wrong, so neither it nor the time
    // left is shown.
    {"more_than_the_total", 6 * MiB, true, 5 * MiB, 2.0, "ks: 6.0 MiB, 3.1 MB/s"},
    {"exbibytes", UINT64_MAX, false, 0, 1e6, "ks: 16.0 EiB, 18.4 TB/s"},
};

class progress_line : public testing::TestWithParam<text_case> {};

TEST_P(progress_line, text) {
    const text_case &c = GetParam();
    char out[128];
    const std::size_t n = progress_text(out, sizeof out, "ks", c.done, c.known, c.total, c.seconds);
    EXPECT_EQ(std::string(out, n), c.text);
}

INSTANTIATE_TEST_SUITE_P(, progress_line, testing::ValuesIn(cases), case_name);

TEST(progress_line_room, cut_to_the_buffer) {
    char out[12];
    const std::size_t n = progress_text(out, sizeof out, "keyedsum", 3 * GiB, true, 10 * GiB, 1);
    EXPECT_EQ(std::string(out, n), "keyedsum: 3");
}

// The total of --progress over files whose sizes add up past 2^64 bytes
// (sparse ones, on a file system that allows them) stops at 2^64 - 1
// instead of starting again from zero.
TEST(progress_total, saturates_past_2_to_the_64) {
    std::string names[3];
    char *operands[3];
    for (int i = 0; i < 3; ++i) {
        char name[] = "/dev/shm/keyedsum-sparse-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) GTEST_SKIP() << "no /dev/shm";
        names[i] = name;
        operands[i] = names[i].data();
        const bool sized = ftruncate(fd, INT64_MAX) == 0;
        close(fd);
        if (!sized) {
            for (int j = 0; j <= i; ++j)
                unlink(names[j].c_str());
            GTEST_SKIP() << "no files of 2^63 - 1 bytes here";
        }
    }
    std::uint64_t total = 0;
    EXPECT_TRUE(input_total(operands, 2, &total));
    EXPECT_EQ(total, UINT64_MAX - 1);
    EXPECT_TRUE(input_total(operands, 3, &total));
    EXPECT_EQ(total, UINT64_MAX);
    for (const std::string &name : names)
        unlink(name.c_str());
}

// Working out the total must not move standard input when it is a regular
// file: the digest is that of the bytes from where it stood, as without
// --progress.
TEST(progress_total, leaves_standard_input_where_it_stands) {
    write_file(sample_dir() + "/xabc", "xabc");
    run_options opts;
    opts.cwd = sample_dir();
    for (const char *progress : {"", "--progress "}) {
        const std::string run = "{ dd bs=1 count=1 of=/dev/null 2>/dev/null; exec \"$0\" " +
                                std::string(progress) + "key; } < xabc";
        const run_result r = run_program("/bin/sh", {"-c", run, KEYEDSUM_PATH}, opts);
        EXPECT_EQ(r.out, known::a_txt + "\n"s) << progress;
        EXPECT_EQ(r.err, "") << progress;
        EXPECT_EQ(r.status, 0) << progress;
    }
}

} // namespace
