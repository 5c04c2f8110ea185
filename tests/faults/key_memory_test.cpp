// While keyedsum runs, its memory holds the key. No other process of the same
// user may read it (through /proc/<pid>/mem, a debugger, or a core dump): the
// process is not dumpable from the start.
//
// The privilege to trace any process (CAP_SYS_PTRACE, which root has) would
// see past that, so the check runs in a child that gives it up for good, and
// starts both keyedsum and, for comparison, a program that does not protect
// itself (cat): the comparison must be readable, or the check cannot tell.
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

// Exit statuses of the checking child.
constexpr int refused = 0;  // keyedsum's memory refused, cat's readable
constexpr int readable = 1; // keyedsum's memory readable
constexpr int cannot_tell = 77;
constexpr int broken = 3;

void drop_ptrace_capability() {
    // Without the privilege to drop it there is nothing to drop: an ordinary
    // user does not hold it.
    prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const unsigned bit = 1u << (CAP_SYS_PTRACE % 32);
    __user_cap_data_struct &word = data[CAP_SYS_PTRACE / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    syscall(SYS_capset, &header, data);
}

// Starts the program with an empty pipe as standard input, kept open so
// that it waits in its first read, and nothing to see on standard output.
spawned_program start_waiting(const std::string &path, const std::vector<std::string> &args,
                              const std::string &argv0) {
    run_options opts;
    opts.argv0 = argv0;
    opts.stdout_path = "/dev/null";
    return spawn_program(path, args, opts);
}

std::string cmdline(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Waits until the program's command line fits ready(): it has been started
// and has done what the check must come after.
template <class pred>
bool wait_for(pid_t pid, pred ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready(cmdline(pid))) return true;
        usleep(10000);
    }
    return false;
}

// What a debugger reads a process's memory through.
bool memory_readable(pid_t pid) {
    int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int check_in_child() {
    drop_ptrace_capability();
    const std::string key = "s3cret-Key-0123";
    const std::string program = KEYEDSUM_PATH;
    spawned_program keyedsum_run = start_waiting(program, {key}, program);
    spawned_program cat_run = start_waiting(CAT_PATH, {}, "cat");
    const pid_t keyedsum = keyedsum_run.pid, control = cat_run.pid;
    if (keyedsum < 0 || control < 0) return broken;

    // The key leaves the command line once main has begun, and it makes the
    // process non-dumpable first thing.
    const bool started =
        wait_for(keyedsum,
                 [&](const std::string &c) {
                     return c.compare(0, program.size() + 1, program + '\0') == 0 &&
                            c.find(key) == std::string::npos;
                 }) &&
        wait_for(control, [](const std::string &c) { return c == std::string("cat\0", 4); });
    int result = broken;
    if (started) {
        if (!memory_readable(control))
            result = cannot_tell;
        else
            result = memory_readable(keyedsum) ? readable : refused;
    }
    finish_program(keyedsum_run);
    finish_program(cat_run);
    return result;
}

TEST(key_memory, not_readable_by_other_processes) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(check_in_child());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int result = WEXITSTATUS(status);
    if (result == cannot_tell)
        GTEST_SKIP() << "this system hides even an unprotected process's memory from its user";
    ASSERT_NE(result, broken) << "could not start keyedsum and cat";
    EXPECT_EQ(result, refused) << "another process of the user can read keyedsum's memory";
}

} // namespace
