// The key given on the command line must not stay visible to other
// processes (ps, /proc/<pid>/cmdline) while keyedsum hashes its input.
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

std::string read_proc(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(secret_key, erased_from_command_line_while_input_is_read) {
    run_options opts;
    opts.argv0 = "keyedsum-secret-check";
    const std::string key = "s3cret-Key-0123";
    spawned_program p = spawn_program(KEYEDSUM_PATH, {key}, opts);
    ASSERT_GE(p.pid, 0);

    // Standard input stays open and empty, so keyedsum waits in its first
    // read for as long as this loop looks.  Its command line begins with
    // argv0 once the exec is done; the key must then disappear from it.
    const std::string proc = "/proc/" + std::to_string(p.pid) + "/cmdline";
    std::string cmdline;
    bool erased = false;
    for (int i = 0; i < 1000 && !erased; ++i) {
        cmdline = read_proc(proc);
        erased = cmdline.compare(0, opts.argv0.size() + 1, opts.argv0 + '\0') == 0 &&
                 cmdline.find(key) == std::string::npos;
        if (!erased) usleep(10000);
    }
    EXPECT_TRUE(erased) << "command line still shows the key: " << cmdline;
    int status = 0;
    EXPECT_EQ(waitpid(p.pid, &status, WNOHANG), 0) << "keyedsum did not wait for its input";

    // The digest still uses the key itself, not what is left in argv.
    opts.input = "abc";
    const run_result r = finish_program(p, opts);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, known::secret_key_a_txt + "\n"s);
}

} // namespace
