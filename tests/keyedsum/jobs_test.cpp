// keyedsum --jobs=N against one job: the same command line must give the
// same bytes on standard output and standard error, in the same order when
// both go to one log, and the same status, whatever N, also where memory,
// descriptors or threads run short.  Also built under ThreadSanitizer (the
// tsan preset).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;
using args = std::vector<std::string>;

const char *const job_counts[] = {"1", "2", "3", "8", "0"};

constexpr int many = 40;

std::string numbered(int i, const char *format = "n%02d") {
    char name[16];
    snprintf(name, sizeof name, format, i);
    return name;
}

// The sample files, and for these tests: a file larger than what is read in
// one block (one job maps the rest), many small files, a name with a line
// feed, lists of every kind of line, a key file and a FIFO.
const std::string &jobs_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = sample_dir();
    write_file(dir + "/large", sample_big(3 << 20));
    for (int i = 0; i < many; ++i)
        write_file(dir + "/" + numbered(i), sample_big(static_cast<size_t>(i * 997 % 9000)));
    write_file(dir + "/line\nfeed", "two\nlines\n");
    write_file(dir + "/key.bin", "key");
    const std::string a = known::a_txt, b = known::b_txt, zeros(64, '0');
    write_file(dir + "/mixed.list", a + "  a.txt\n" + zeros + "  b.txt\nnot a line\n" + a +
                                        "  missing\n" + a + "  subdir\n" + b + "  b.txt\n" +
                                        "HMAC-SHA256 (empty) = " + known::empty + "\n");
    write_file(dir + "/good.list", a + "  a.txt\n" + b + "  b.txt\n");
    std::string long_list;
    for (int i = 0; i < many; ++i)
        long_list += (i % 7 == 3 ? "improper\n"s : "") + zeros + "  " + numbered(i) + "\n";
    write_file(dir + "/many.list", long_list);
    std::string ok_list;
    for (int i = 0; i < 1000; ++i)
        ok_list += a + "  a.txt\n";
    write_file(dir + "/ok.list", ok_list);
    // Python's hmac: the key "key" over sample_big(1 << 20), the input of the
    // cases that name the pipe twice, then over its end.
    write_file(dir + "/stdin.list",
               "a0286c62f6e94e23f5c07276b37e6f6afa1c0dce49e3891afcfd368b0c462987  /dev/stdin\n" +
                   a + "  a.txt\n" + known::empty + "  /dev/stdin\n");
    // The program and its test build under the name of the program, for
    // their messages when timeout starts them.
    mkdir((dir + "/faulty").c_str(), 0700);
    (void)!symlink(KEYEDSUM_FAULTY_PATH, (dir + "/faulty/keyedsum").c_str());
    mkdir((dir + "/plain").c_str(), 0700);
    (void)!symlink(KEYEDSUM_PATH, (dir + "/plain/keyedsum").c_str());
    mkfifo((dir + "/fifo").c_str(), 0600);
    mkfifo((dir + "/unwritten").c_str(), 0600);
    return dir;
}

// Writes data into the FIFO once a reader has opened it, until stopped;
// with hold, keeps it open after that until stopped, so that the reader
// waits for more.
class fifo_writer {
  public:
    fifo_writer(const std::string &path, std::string data, bool hold = false)
        : thread_([this, path, data, hold] {
              while (!stop_.load()) {
                  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd < 0) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  fcntl(fd, F_SETFL, 0);
                  (void)!write(fd, data.data(), data.size());
                  while (hold && !stop_.load())
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  close(fd);
                  return;
              }
          }) {}
    ~fifo_writer() {
        stop_.store(true);
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct jobs_case {
    const char *name;
    args arguments; // without --jobs
    std::string input;
    bool feed_fifo; // a writer for "fifo" during each run
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const jobs_case &c, std::ostream *os) {
    *os << c.name;
}

args with(args head, int from, int to) {
    for (int i = from; i < to; ++i)
        head.push_back(numbered(i));
    return head;
}

args then(args head, const args &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// program with a under timeout: a run that hangs is stopped, and then fails
// on its status (137).
args bounded(const std::string &program, const args &a) {
    return then({"-s", "KILL", "20", program}, a);
}

const args files = {"a.txt", "b.txt", "empty", "big", "large", "-"};

const std::vector<jobs_case> cases = {
    // Hash mode, every output form.
    {"text", then({"key"}, files), "", false},
    {"binary", then({"--binary", "key"}, files), "", false},
    {"tag", then({"--tag", "key"}, files), "", false},
    {"zero", {"--zero", "key", "line\nfeed", "a.txt"}, "", false},
    {"escaped_name", {"key", "a.txt", "line\nfeed", "b.txt"}, "", false},
    {"key_file", then({"--key-file=key.bin"}, files), "", false},
    {"more_files_than_jobs", with({"key", "large"}, 0, many), "", false},
    {"same_file_twice", {"key", "large", "a.txt", "large", "a.txt"}, "", false},
    {"standard_input_is_one_input", {"key"}, "abc", false},

    // A failure at the first, a middle and the last input: the digests
    // before it, its message, status 1, and nothing of what follows.
    {"fails_first", {"key", "missing", "a.txt", "large", "b.txt"}, "", false},
    {"fails_in_the_middle", then({"key", "a.txt", "large", "missing"}, with({}, 0, many)), "",
     false},
    {"fails_last", with({"key"}, 0, many), "", false},
    {"fails_last_read_error", {"key", "a.txt", "large", "subdir"}, "", false},
    {"fails_binary", {"--binary", "key", "a.txt", "subdir", "b.txt"}, "", false},
    {"keep_going",
     {"--keep-going", "key", "missing", "a.txt", "subdir", "large", "missing", "b.txt"},
     "",
     false},
    {"keep_going_binary",
     {"--binary", "--keep-going", "key", "a.txt", "missing", "b.txt"},
     "",
     false},
    {"keep_going_all_fail", {"--keep-going", "key", "missing", "subdir", "missing"}, "", false},

    // A FIFO: read when its turn comes with one job, perhaps earlier with
    // several; and one that nobody writes, after a failure that ends the
    // run before it: a worker blocked on it must not keep the run alive.
    {"fifo", {"key", "a.txt", "fifo", "b.txt"}, "", true},
    {"fifo_keep_going", {"--keep-going", "key", "missing", "fifo", "large"}, "", true},
    {"unwritten_fifo_after_a_failure",
     {"key", "a.txt", "missing", "fifo", "fifo", "large"},
     "",
     false},
    // One pipe named twice: with one job the first name reads it whole and
    // the second finds its end; read at once by two threads, its bytes
    // would be shared out between them.
    {"same_pipe_twice", {"key", "/dev/stdin", "a.txt", "/dev/stdin"}, sample_big(1 << 20), false},
    {"check_same_pipe_twice", {"--check", "key", "stdin.list"}, sample_big(1 << 20), false},

    // Check mode: verdicts in list order, messages between them where one
    // job puts them, and the summary after the last.
    {"check", {"--check", "key", "mixed.list"}, "", false},
    {"check_warn_strict", {"--check", "--warn", "--strict", "key", "mixed.list"}, "", false},
    {"check_quiet", {"--check", "--quiet", "key", "mixed.list", "good.list"}, "", false},
    {"check_status", {"--check", "--status", "key", "mixed.list"}, "", false},
    {"check_ignore_missing", {"--check", "--ignore-missing", "key", "mixed.list"}, "", false},
    {"check_standard_input",
     {"--check", "--warn", "key"},
     known::a_txt + "  a.txt\njunk\n"s + std::string(64, '0') + "  b.txt\n" + known::a_txt +
         "  missing\n",
     false},
    {"check_several_lists",
     {"--check", "key", "good.list", "missing", "many.list", "mixed.list"},
     "",
     false},
    {"check_many", {"--check", "--warn", "key", "many.list"}, "", false},
    {"check_key_file", {"--check", "--key-file=key.bin", "mixed.list"}, "", false},
};

run_result run(const args &a, const jobs_case &c, bool one_log) {
    run_options opts;
    opts.cwd = jobs_dir();
    opts.input = c.input;
    opts.stderr_to_stdout = one_log;
    if (!c.feed_fifo) return run_program(TIMEOUT_PATH, bounded(KEYEDSUM_PATH, a), opts);
    fifo_writer writer(jobs_dir() + "/fifo", "fifo data\n");
    return run_program(TIMEOUT_PATH, bounded(KEYEDSUM_PATH, a), opts);
}

class jobs_cli : public testing::TestWithParam<jobs_case> {};

TEST_P(jobs_cli, same_as_one_job) {
    const jobs_case &c = GetParam();
    for (bool one_log : {false, true}) {
        const run_result one = run(c.arguments, c, one_log);
        ASSERT_NE(one.status, 137) << "one job hung";
        for (const char *n : job_counts) {
            SCOPED_TRACE("--jobs="s + n + (one_log ? ", one log" : ""));
            const run_result r = run(then({"--jobs="s + n}, c.arguments), c, one_log);
            EXPECT_EQ(r.out, one.out);
            EXPECT_EQ(r.err, one.err);
            EXPECT_EQ(r.status, one.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, jobs_cli, testing::ValuesIn(cases), case_name);

// When a failure ends the run, the workers still hashing later inputs are
// stopped and release their contexts (which hold key material) before the
// process ends: a build that counts the contexts finds none left.  One of
// the inputs is a FIFO whose writer keeps it open, so that a worker may be
// blocked reading it with a context in hand.
TEST(jobs_exit, every_context_released) {
    const std::string log = jobs_dir() + "/contexts.log";
    const std::vector<args> lines = {
        {"--jobs=3", "key", "large", "missing", "fifo", "large"},
        {"--jobs=8", "key", "a.txt", "large", "large", "subdir", "fifo", "large", "large"},
        {"--jobs=2", "--keep-going", "key", "large", "large", "large", "large", "large", "large"},
        {"--jobs=4", "--check", "key", "mixed.list", "many.list"},
    };
    for (const args &a : lines) {
        SCOPED_TRACE(testing::PrintToString(a));
        std::remove(log.c_str());
        run_options opts;
        opts.cwd = jobs_dir();
        opts.env = {{"KEYEDSUM_FAULT_LOG", log}};
        fifo_writer writer(jobs_dir() + "/fifo", "part of it", true);
        const run_result r = run_program(TIMEOUT_PATH, bounded(KEYEDSUM_FAULTY_PATH, a), opts);
        EXPECT_NE(r.status, 137) << "the run hung";
        const context_log counts = read_context_log(log);
        ASSERT_TRUE(counts.read) << counts.text;
        EXPECT_EQ(counts.created, counts.released);
    }
}

// A regular file that ends before the size it had when it was opened was
// cut short while it was read: a read error, whichever way it is read (one
// job maps a large file, the workers read it) and with any --jobs.  One that
// grows is hashed to its end as it is found, with any --jobs too.  The test
// build sets the file's size right after the first read of it
// (fault_engine.cpp).
struct cut_case {
    const char *name;
    std::size_t size; // of the file "shrinking" before the run
    std::size_t cut;  // its size after the first read
    args arguments;
    std::string out; // for a file that grows: that of a plain run on what it became
    std::string err;
    int status;
    bool on_stdin; // standard input is the file
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const cut_case &c, std::ostream *os) {
    *os << c.name;
}

const std::string cut_error = "keyedsum: error reading `shrinking': Input/output error\n";
const std::string a_line = known::a_txt + "  a.txt\n"s;
const args three = {"key", "a.txt", "shrinking", "b.txt"};

const std::vector<cut_case> cut_cases = {
    {"cut_after_a_block", 3 << 20, 1000000, three, a_line, cut_error, 1, false},
    {"cut_to_nothing", 3 << 20, 0, three, a_line, cut_error, 1, false},
    {"cut_at_the_block", 3 << 20, 256 * 1024, three, a_line, cut_error, 1, false},
    {"small_file_cut", 300000, 270000, three, a_line, cut_error, 1, false},
    // Cut once its last bytes were read, before its end was seen: a cut
    // that comes while a read copies the last page zeroes that page's tail
    // under the reader, so the bytes read may be neither version.
    {"cut_after_its_last_bytes", 100000, 50000, three, a_line, cut_error, 1, false},
    {"standard_input_cut_after_its_last_bytes",
     100000,
     50000,
     {"key"},
     "",
     "keyedsum: error reading `-': Input/output error\n",
     1,
     true},
    {"keep_going",
     3 << 20,
     1000000,
     {"--keep-going", "key", "shrinking", "a.txt"},
     a_line,
     cut_error,
     1,
     false},
    {"check_mode",
     3 << 20,
     1000000,
     {"--check", "key", "shrinking.list"},
     "shrinking: FAILED open or read\na.txt: OK\n",
     cut_error + "keyedsum: WARNING: 1 listed file could not be read\n",
     1,
     false},
    {"standard_input_cut",
     3 << 20,
     1000000,
     {"key"},
     "",
     "keyedsum: error reading `-': Input/output error\n",
     1,
     true},
    {"grows", 3 << 20, 4000000, three, "", "", 0, false},
    {"small_file_grows", 300000, 600000, three, "", "", 0, false},
    {"check_mode_grows",
     3 << 20,
     4000000,
     {"--check", "key", "grown.list"},
     "shrinking: OK\na.txt: OK\n",
     "",
     0,
     false},
};

class jobs_cut : public testing::TestWithParam<cut_case> {};

TEST_P(jobs_cut, same_answer_for_every_job_count) {
    const cut_case &c = GetParam();
    const std::string dir = jobs_dir(), file = dir + "/shrinking";
    run_options opts;
    opts.cwd = dir;
    if (c.on_stdin) opts.stdin_path = file;
    std::string out = c.out;
    if (c.cut > c.size) {
        // What the file becomes: its bytes, then zeros.
        write_file(file, sample_big(c.size) + std::string(c.cut - c.size, '\0'));
        write_file(dir + "/grown.list",
                   run_program(KEYEDSUM_PATH, {"key", "shrinking"}, opts).out + a_line);
        if (out.empty()) out = run_program(KEYEDSUM_PATH, c.arguments, opts).out;
    }
    write_file(dir + "/shrinking.list",
               std::string(64, '0') + "  shrinking\n" + known::a_txt + "  a.txt\n");
    opts.env = {{"KEYEDSUM_FAULT", "cutread 1 " + std::to_string(c.cut)}};
    for (const char *n : job_counts) {
        SCOPED_TRACE("--jobs="s + n);
        // Made afresh for every run: the run changes it.
        write_file(file, sample_big(c.size));
        const run_result r = run_program(
            TIMEOUT_PATH, bounded(dir + "/faulty/keyedsum", then({"--jobs="s + n}, c.arguments)),
            opts);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(, jobs_cut, testing::ValuesIn(cut_cases), case_name);

// A write to standard output that fails ends the run with the error of that
// very write, whichever thread wrote the line: a full disk, a reader gone
// with SIGPIPE ignored, a file past RLIMIT_FSIZE.  The lines fill the output
// buffer many times over, so that the write fails in the middle of the run.
struct write_fault {
    const char *name;
    int error;
    void (*set)(run_options &);
};

const write_fault write_faults[] = {
    {"full_disk", ENOSPC, [](run_options &o) { o.stdout_path = "/dev/full"; }},
    {"reader_gone", EPIPE,
     [](run_options &o) {
         o.stdout_limit = 0;
         o.ignore_sigpipe = true;
     }},
    {"file_too_large", EFBIG,
     [](run_options &o) {
         o.stdout_path = jobs_dir() + "/limited.out";
         o.file_size_limit = 5000;
     }},
};

args a_txt_times(args head, int n) {
    head.insert(head.end(), static_cast<std::size_t>(n), "a.txt");
    return head;
}

TEST(jobs_write_failure, names_the_error_of_the_write) {
    const std::vector<args> lines = {
        a_txt_times({"key"}, 1000),
        a_txt_times({"--tag", "key"}, 1000),
        a_txt_times({"--zero", "key"}, 1000),
        {"--check", "key", "ok.list"},
    };
    for (const write_fault &f : write_faults) {
        for (const args &a : lines) {
            for (const char *n : job_counts) {
                SCOPED_TRACE(f.name + " "s + a[0] + " --jobs=" + n);
                run_options opts;
                opts.cwd = jobs_dir();
                f.set(opts);
                const run_result r = run_program(
                    TIMEOUT_PATH, bounded(KEYEDSUM_PATH, then({"--jobs="s + n}, a)), opts);
                EXPECT_EQ(r.err, "keyedsum: error writing output: "s + strerror(f.error) + "\n");
                EXPECT_EQ(r.status, 1);
            }
        }
    }
}

// Reads what p writes until its standard error has `lines` line feeds, for
// at most ten seconds; false when they passed first.
bool read_until_messages(spawned_program &p, std::string &out, std::string &err,
                         std::size_t lines) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')) < lines) {
        if (std::chrono::steady_clock::now() >= until) return false;
        pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            char buf[4096];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) return false;
            (i == 0 ? out : err).append(buf, static_cast<std::size_t>(got));
        }
    }
    return true;
}

// With the list on a pipe, the message of a failure is written as soon as
// its turn comes, while the list is still open and no more of it has come:
// someone who feeds the list line by line sees each answer in time.
TEST(jobs_check_pipe, message_comes_before_more_of_the_list) {
    for (const char *n : job_counts) {
        SCOPED_TRACE("--jobs="s + n);
        run_options opts;
        opts.cwd = jobs_dir();
        spawned_program p = spawn_program(
            TIMEOUT_PATH,
            bounded(jobs_dir() + "/plain/keyedsum", {"--jobs="s + n, "--check", "key"}), opts);
        ASSERT_GT(p.pid, 0);
        const std::string line = known::a_txt + "  a.txt\n"s + known::a_txt + "  missing\n";
        ASSERT_EQ(write(p.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        const std::string message = "keyedsum: can't open `missing': "s + strerror(ENOENT) + "\n";
        std::string out, err;
        read_until_messages(p, out, err, 1);
        EXPECT_EQ(err, message);
        const run_result r = finish_program(p, opts);
        EXPECT_EQ(out + r.out, "a.txt: OK\nmissing: FAILED open or read\n");
        EXPECT_EQ(r.err, "keyedsum: WARNING: 1 listed file could not be read\n");
        EXPECT_EQ(r.status, 1);
    }
}

int task_count(pid_t pid) {
    DIR *d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!d) return -1;
    int n = 0;
    while (const dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// The threads of a run of --jobs=0 while it waits on a FIFO that nobody
// opens, so that every thread it would start is there, with the test
// process (and so the run) held to the first `held` of its processors.
int threads_held_to(const std::vector<int> &cpus, std::size_t held) {
    cpu_set_t own, mask;
    sched_getaffinity(0, sizeof own, &own);
    CPU_ZERO(&mask);
    for (std::size_t i = 0; i < held; ++i)
        CPU_SET(cpus[i], &mask);
    if (sched_setaffinity(0, sizeof mask, &mask) != 0) return -1;
    run_options opts;
    opts.cwd = jobs_dir();
    spawned_program p =
        spawn_program(KEYEDSUM_PATH, {"--jobs=0", "key", "unwritten", "a.txt", "b.txt"}, opts);
    sched_setaffinity(0, sizeof own, &own);
    if (p.pid <= 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int tasks = task_count(p.pid);
    kill(p.pid, SIGTERM);
    finish_program(p, opts);
    return tasks;
}

// --jobs=0 runs one job per processor the process may run on, not per
// processor of the machine: held to one it starts no worker, to two it
// starts two, to three one more (ThreadSanitizer adds a thread of its own
// once there are threads, so there only the last holds).
TEST(jobs_processors, zero_follows_the_affinity_mask) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &own)) cpus.push_back(c);
    if (cpus.size() < 2) GTEST_SKIP() << "one processor";
    const int one = threads_held_to(cpus, 1), two = threads_held_to(cpus, 2);
    ASSERT_GT(one, 0);
#if !TARNWICK_TSAN
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 3);
#endif
    if (cpus.size() >= 3) {
        EXPECT_EQ(threads_held_to(cpus, 3) - two, 1);
    }
}

// More inputs than the largest --jobs, so that every count below tries to
// start all its workers; readable by anyone, for the runs as another user.
constexpr int crowd = 1100;

std::string crowd_name(int i) {
    return numbered(i, "c%04d");
}

const std::string &crowd_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = make_scratch_dir("keyedsum-crowd");
    chmod(dir.c_str(), 0755);
    std::string list;
    for (int i = 0; i <= crowd; ++i) {
        const std::string name = i < crowd ? crowd_name(i) : "crowd.list";
        if (i < crowd) {
            write_file(dir + "/" + name, std::to_string(i));
            list += (i == 500 ? "improper\n"s : "") + std::string(64, '0') + "  " + name + "\n";
        } else {
            write_file(dir + "/" + name, list);
        }
        chmod((dir + "/" + name).c_str(), 0644);
    }
    return dir;
}

args crowd_args(args head, const char *middle = nullptr) {
    for (int i = 0; i < crowd; ++i) {
        if (middle && i == crowd / 2) head.push_back(middle);
        head.push_back(crowd_name(i));
    }
    return head;
}

struct limit_case {
    const char *name;
    int resource;
    rlim_t value;
};

// ulimit -v 400000, -n 4 to 6, -u 1 and 2.  Threads are limited for a user
// other than root, for whom the limit does not hold: each test process has
// its own.
const limit_case limit_cases[] = {
    {"address_space", RLIMIT_AS, 400000 * 1024UL},
    {"four_descriptors", RLIMIT_NOFILE, 4},
    {"five_descriptors", RLIMIT_NOFILE, 5},
    {"six_descriptors", RLIMIT_NOFILE, 6},
    {"one_thread", RLIMIT_NPROC, 1},
    {"two_threads", RLIMIT_NPROC, 2},
};

void PrintTo(const limit_case &c, std::ostream *os) {
    *os << c.name;
}

class jobs_limits : public testing::TestWithParam<limit_case> {};

// Under each limit, --jobs runs with the workers it can have (perhaps none)
// and gives what one job gives under the same limit; hashing with one job
// is not hindered by any of them.
TEST_P(jobs_limits, same_as_one_job) {
    const limit_case &c = GetParam();
#if TARNWICK_SANITIZE
    if (c.resource == RLIMIT_AS)
        GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than the limit";
#endif
    run_options opts;
    opts.cwd = crowd_dir();
    opts.limits = {{c.resource, c.value}};
    if (c.resource == RLIMIT_NPROC) {
        opts.user = 200000 + getpid() % 100000;
#if TARNWICK_SANITIZE && !TARNWICK_TSAN
        // LeakSanitizer's check at exit needs a thread of its own.
        opts.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
#endif
    }
    const args hash = crowd_args({"key"});
    const std::vector<args> lines = {
        hash,
        crowd_args({"--keep-going", "key"}, "missing"),
        {"--check", "--warn", "key", "crowd.list", "missing", "crowd.list"},
    };
    run_options unlimited;
    unlimited.cwd = crowd_dir();
    const run_result plain = run_program(KEYEDSUM_PATH, hash, unlimited);
    for (const args &line : lines) {
        SCOPED_TRACE(line[0] + " " + line[1]);
        const run_result one = run_program(KEYEDSUM_PATH, then({"--jobs=1"}, line), opts);
        if (line == hash) {
            ASSERT_EQ(one.status, 0) << one.err;
            ASSERT_EQ(one.out, plain.out);
        }
        for (const char *n : {"2", "64", "1024"}) {
            SCOPED_TRACE("--jobs="s + n);
            const run_result r = run_program(KEYEDSUM_PATH, then({"--jobs="s + n}, line), opts);
            EXPECT_EQ(r.out, one.out);
            EXPECT_EQ(r.err, one.err);
            EXPECT_EQ(r.status, one.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, jobs_limits, testing::ValuesIn(limit_cases), case_name);

run_result run_faulty(const args &a, const std::string &fault, const std::string &log = "") {
    run_options opts;
    opts.cwd = jobs_dir();
    opts.argv0 = "keyedsum";
    opts.env = {{"KEYEDSUM_FAULT", fault}};
    if (!log.empty()) opts.env.push_back({"KEYEDSUM_FAULT_LOG", log});
    return run_program(KEYEDSUM_FAULTY_PATH, a, opts);
}

// A worker whose thread cannot be started, or that cannot make a context
// before its first job, is done without: the run goes on with those started
// before it, or as one job when it is the first.  The contexts are counted
// by the faulty build: those of the self-test come first, then one for each
// worker as it starts.
TEST(jobs_start_failure, fewer_workers_same_output) {
    const std::string log = jobs_dir() + "/start.log";
    ASSERT_EQ(run_faulty({"key", "a.txt"}, "", log).status, 0);
    const context_log counts = read_context_log(log);
    ASSERT_TRUE(counts.read) << counts.text;
    const int selftest = counts.created - 1;
    const std::vector<args> lines = {
        with({"key", "large"}, 0, 12),
        then({"--keep-going", "key", "missing"}, with({"subdir"}, 0, 8)),
        {"--check", "--warn", "key", "mixed.list", "many.list"},
    };
    std::vector<std::string> faults;
    for (int n : {1, 2, 4}) {
        faults.push_back("threadfail " + std::to_string(n));
        faults.push_back("nullnew " + std::to_string(selftest + n));
    }
    for (const args &line : lines) {
        SCOPED_TRACE(testing::PrintToString(line));
        run_options opts;
        opts.cwd = jobs_dir();
        const run_result one = run_program(KEYEDSUM_PATH, line, opts);
        for (const std::string &fault : faults) {
            SCOPED_TRACE(fault);
            const run_result r = run_faulty(then({"--jobs=4"}, line), fault);
            EXPECT_EQ(r.out, one.out);
            EXPECT_EQ(r.err, one.err);
            EXPECT_EQ(r.status, one.status);
        }
    }
}

// The main thread of a run never sleeps through the moment it is waited for.
// The test build holds it for a while each time it has chosen to sleep,
// before it says so: jobs that end meanwhile (small files, failures left to
// it, a ring filled again) are seen only by its look after saying so, and
// one that ends later (a long file) only by the wake-up its worker posts.
// Either lost, the run sleeps for good and is stopped.
const std::string wake_hold = "holdsleep 2";
const char *const wake_job_counts[] = {"2", "3", "8", "0"};

const std::string &wake_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = jobs_dir();
    write_file(dir + "/long", sample_big(16 << 20));
    const std::string zeros(64, '0');
    std::string list;
    for (int i = 0; i < 200; ++i) {
        list += i % 9 == 4 ? a_line : zeros + "  " + numbered(i % many) + "\n";
        if (i % 50 == 10) list += known::a_txt + "  missing\n"s;
        if (i % 50 == 30) list += zeros + "  long\n";
    }
    write_file(dir + "/wake.list", list);
    return dir;
}

run_result run_held(const args &a) {
    run_options opts;
    opts.cwd = wake_dir();
    opts.env = {{"KEYEDSUM_FAULT", wake_hold}};
    return run_program(TIMEOUT_PATH, bounded(wake_dir() + "/faulty/keyedsum", a), opts);
}

struct wake_case {
    const char *name;
    args arguments; // without --jobs
};

// Failure messages name the case, not the bytes of the record.
void PrintTo(const wake_case &c, std::ostream *os) {
    *os << c.name;
}

const std::vector<wake_case> wake_cases = {
    // Failures left to the main thread between small files, and a long file.
    {"hash_keep_going", then(with({"--keep-going", "key"}, 0, 20),
                             then({"missing", "long"}, with({"subdir"}, 20, 40)))},
    // A failure, after a long file, that ends the run.
    {"hash_fails_after_a_long_file", then({"key", "a.txt", "long", "missing"}, with({}, 0, 10))},
    // A list of three times the lines the ring holds, refilled as it empties.
    {"check", {"--check", "key", "wake.list"}},
    {"check_quiet_lists", {"--check", "--quiet", "key", "wake.list", "missing", "good.list"}},
};

class jobs_wakeup : public testing::TestWithParam<wake_case> {};

TEST_P(jobs_wakeup, held_before_sleeping_same_as_one_job) {
    const wake_case &c = GetParam();
    const run_result one = run_held(then({"--jobs=1"}, c.arguments));
    ASSERT_NE(one.status, 137) << "one job hung";
    for (const char *n : wake_job_counts) {
        SCOPED_TRACE("--jobs="s + n);
        const run_result r = run_held(then({"--jobs="s + n}, c.arguments));
        ASSERT_NE(r.status, 137) << "the run hung";
        EXPECT_EQ(r.out, one.out);
        EXPECT_EQ(r.err, one.err);
        EXPECT_EQ(r.status, one.status);
    }
}

INSTANTIATE_TEST_SUITE_P(, jobs_wakeup, testing::ValuesIn(wake_cases), case_name);

// With the list on a pipe, more of it comes only once the message on the
// last line that came is out (standard output, a pipe, is written at the
// end): while the main thread waits for the list, the jobs it is left (that
// message, after a long file or not) must wake it.
run_result check_held_pipe(const char *jobs, bool &in_time) {
    run_options opts;
    opts.cwd = wake_dir();
    opts.env = {{"KEYEDSUM_FAULT", wake_hold}};
    spawned_program p = spawn_program(
        TIMEOUT_PATH,
        bounded(wake_dir() + "/faulty/keyedsum", {"--jobs="s + jobs, "--check", "key"}), opts);
    if (p.pid < 0) return {};
    const std::string zeros(64, '0');
    const std::string missing = known::a_txt + "  missing\n"s;
    const std::vector<std::string> parts = {
        a_line + a_line + missing,
        zeros + "  long\n" + missing,
        zeros + "  n01\n" + a_line + zeros + "  n02\n" + missing,
        zeros + "  long\n" + zeros + "  n03\n" + a_line + missing,
        missing,
    };
    std::string out, err;
    std::size_t messages = 0;
    in_time = true;
    for (const std::string &part : parts) {
        in_time = write(p.in, part.data(), part.size()) == static_cast<ssize_t>(part.size()) &&
                  read_until_messages(p, out, err, ++messages);
        if (!in_time) break;
    }
    run_result r = finish_program(p, opts);
    r.out = out + r.out;
    r.err = err + r.err;
    return r;
}

TEST(jobs_wakeup_pipe, held_before_sleeping_same_as_one_job) {
    bool in_time = false;
    const run_result one = check_held_pipe("1", in_time);
    ASSERT_TRUE(in_time) << "one job did not answer in time";
    ASSERT_EQ(one.status, 1);
    for (const char *n : wake_job_counts) {
        SCOPED_TRACE("--jobs="s + n);
        const run_result r = check_held_pipe(n, in_time);
        ASSERT_TRUE(in_time) << "no message on a part of the list in time";
        EXPECT_EQ(r.out, one.out);
        EXPECT_EQ(r.err, one.err);
        EXPECT_EQ(r.status, one.status);
    }
}

} // namespace
