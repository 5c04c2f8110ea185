// The key given on the command line must not stay visible to other
// processes (ps, /proc/<pid>/cmdline) while keyedsum hashes its input.
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

std::string read_proc(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(secret_key, erased_from_command_line_while_input_is_read) {
    const std::string argv0 = "keyedsum-secret-check";
    const std::string key = "s3cret-Key-0123";
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(KEYEDSUM_PATH, argv0.c_str(), key.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);

    // Standard input stays open and empty, so keyedsum waits in its first
    // read for as long as this loop looks.  Its command line begins with
    // argv0 once the exec is done; the key must then disappear from it.
    const std::string proc = "/proc/" + std::to_string(pid) + "/cmdline";
    std::string cmdline;
    bool erased = false;
    for (int i = 0; i < 1000 && !erased; ++i) {
        cmdline = read_proc(proc);
        erased = cmdline.compare(0, argv0.size() + 1, argv0 + '\0') == 0 &&
                 cmdline.find(key) == std::string::npos;
        if (!erased) usleep(10000);
    }
    EXPECT_TRUE(erased) << "command line still shows the key: " << cmdline;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "keyedsum did not wait for its input";

    // The digest still uses the key itself, not what is left in argv.
    ASSERT_EQ(write(in[1], "abc", 3), 3);
    close(in[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    close(out[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Computed once with Python's hmac module.
    EXPECT_EQ(got, "11d4a0e5a5269d96d1960586283f34cef438929e8890f21a8a96376b608d4416\n");
}

} // namespace
