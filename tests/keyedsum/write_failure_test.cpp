// A write to standard output that fails ends the run at once, with one job:
// no file after it is hashed, so that a FIFO named later is never opened
// (opening it would wait for a writer, and reading it would take what
// another reader should have had).  Standard output is a full disk; the
// lines fill its buffer, and the write of the line that overflows it fails.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;
using args = std::vector<std::string>;

// Tells whether anyone opened the FIFO for reading while it lived: it
// offers a writer to every reader that comes.
class fifo_watch {
  public:
    explicit fifo_watch(const std::string &path)
        : thread_([this, path] {
              while (!stop_.load()) {
                  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd < 0) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  opened_.store(true);
                  close(fd);
              }
          }) {}
    ~fifo_watch() {
        stop_.store(true);
        thread_.join();
    }
    bool opened() const { return opened_.load(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

const std::string &fifo_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = sample_dir();
    mkfifo((dir + "/later").c_str(), 0600);
    return dir;
}

void expect_ends_at_once(const args &a) {
    run_options opts;
    opts.cwd = fifo_dir();
    opts.argv0 = "keyedsum";
    opts.stdout_path = "/dev/full";
    fifo_watch watch(fifo_dir() + "/later");
    const run_result r = run_program(KEYEDSUM_PATH, a, opts);
    EXPECT_EQ(r.err, "keyedsum: error writing output: "s + strerror(ENOSPC) + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(watch.opened()) << "a file after the failed write was opened";
}

// Far more verdicts than the buffer holds, then the FIFO, then more.
TEST(write_failure, check_mode_ends_at_the_verdict) {
    std::string list;
    for (int i = 0; i < 1000; ++i)
        list += known::a_txt + "  a.txt\n"s;
    list += std::string(64, '0') + "  later\n" + known::a_txt + "  a.txt\n";
    write_file(fifo_dir() + "/before_later.list", list);
    expect_ends_at_once({"--check", "key", "before_later.list"});
}

// A --tag line is written in three parts: what comes before the name, the
// name, and what follows it.  For each, a name of such a length that the
// byte past the buffer falls in that part of a line; that line is the last
// before the FIFO.
TEST(write_failure, tag_ends_at_any_part_of_a_line) {
    constexpr std::size_t buffer = 4096, before_name = 13, after_name = 4 + 64 + 1;
    const char *const parts[] = {"before the name", "the name", "after the name"};
    for (int part = 0; part < 3; ++part) {
        SCOPED_TRACE(parts[part]);
        std::size_t n = 1;
        for (; n < 200; ++n) {
            const std::size_t at = buffer % (before_name + n + after_name);
            const int in = at < before_name ? 0 : at < before_name + n ? 1 : 2;
            if (in == part) break;
        }
        ASSERT_LT(n, 200u);
        const std::string name(n, 'x');
        write_file(fifo_dir() + "/" + name, "abc");
        args a = {"--tag", "key"};
        a.insert(a.end(), buffer / (before_name + n + after_name) + 1, name);
        a.insert(a.end(), {"later", "a.txt"});
        expect_ends_at_once(a);
    }
}

} // namespace
