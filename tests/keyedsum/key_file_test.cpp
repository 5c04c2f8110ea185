// --key-file: the key is the bytes of a file exactly, checked against
// Python's hmac module; its failures are usage errors; and it cannot share
// standard input with the data.
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "keyedsum_fixture.h"

namespace {

using namespace std::string_literals;

const std::string binary_key = "\x00\x01\xff\x00key\n\x00"s;

// Key files beside the sample files of sample_dir(), written once.
const std::string &key_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = sample_dir();
    write_file(dir + "/binary.key", binary_key);
    write_file(dir + "/empty.key", "");
    write_file(dir + "/newline.key", "key\n");
    write_file(dir + "/plain.key", "key");
    write_file(dir + "/exact.key", sample_big(1 << 20));
    write_file(dir + "/large.key", sample_big((1 << 20) + 1));
    write_file(dir + "/a.list", known::a_txt + "  a.txt\n"s);
    EXPECT_EQ(symlink("/dev/stdin", (dir + "/stdin.link").c_str()), 0);
    EXPECT_EQ(mkfifo((dir + "/key.fifo").c_str(), 0600), 0);
    return dir;
}

run_result run_in_keys(const std::vector<std::string> &args, const std::string &input = "") {
    run_options opts;
    opts.cwd = key_dir();
    opts.input = input;
    return run_program(KEYEDSUM_PATH, args, opts);
}

// The HMAC of a file under the bytes of a key file, as Python computes it;
// empty when Python is not installed.
std::string python_hmac(const std::string &key_file, const std::string &data_file) {
    run_options opts;
    opts.cwd = key_dir();
    run_result r = run_program("/bin/sh",
                               {"-c",
                                "command -v python3 >/dev/null || exit 77; exec python3 -c '"
                                "import hashlib, hmac, sys\n"
                                "key = open(sys.argv[1], \"rb\").read()\n"
                                "data = open(sys.argv[2], \"rb\").read()\n"
                                "print(hmac.new(key, data, hashlib.sha256).hexdigest())' \"$@\"",
                                "sh", key_file, data_file},
                               opts);
    if (r.status == 77) return {};
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(key_file, bytes_exactly_as_python_hmac_reads_them) {
    // Zero bytes and a final newline are part of the key; a key of exactly
    // 1 MiB is allowed, and hashed first like every key above 64 bytes.
    for (const char *file : {"binary.key", "newline.key", "plain.key", "exact.key"}) {
        const std::string want = python_hmac(file, "b.txt");
        if (want.empty()) GTEST_SKIP() << "python3 is not installed";
        run_result r = run_in_keys({"--key-file="s + file, "b.txt"});
        EXPECT_EQ(r.out, want.substr(0, 64) + "  b.txt\n") << file;
        EXPECT_EQ(r.err, "") << file;
        EXPECT_EQ(r.status, 0) << file;
    }
    // The final newline really counts: "key\n" is not the key "key".
    EXPECT_NE(run_in_keys({"--key-file=newline.key", "a.txt"}).out,
              run_in_keys({"--key-file=plain.key", "a.txt"}).out);
}

const std::string both_stdin =
    usage_error("the key and the input cannot both come from standard input");

const std::vector<cli_case> cases = {
    {"same_as_key_operand",
     {"--key-file=plain.key", "a.txt", "b.txt"},
     "",
     known::a_txt + "  a.txt\n"s + known::b_txt + "  b.txt\n",
     "",
     0},
    {"stdin_input", {"--key-file=plain.key"}, "abc", known::a_txt + "\n"s, "", 0},
    {"empty_key_file_is_the_empty_key",
     {"--key-file=empty.key", "a.txt"},
     "",
     known::empty_key_a_txt + "  a.txt\n"s,
     "",
     0},
    {"every_operand_is_a_file",
     {"--key-file=plain.key", "a.txt", "key"},
     "",
     known::a_txt + "  a.txt\n"s,
     "keyedsum: can't open `key': No such file or directory\n",
     1},
    {"check_with_key_file",
     {"--check", "--key-file=plain.key", "a.list"},
     "",
     "a.txt: OK\n",
     "",
     0},
    {"check_list_on_stdin",
     {"--check", "--key-file=plain.key"},
     known::a_txt + "  a.txt\n"s,
     "a.txt: OK\n",
     "",
     0},
    // Computed once with Python's hmac module, key "--key-file=plain.key".
    {"key_file_after_double_dash_is_the_key",
     {"--", "--key-file=plain.key", "a.txt"},
     "",
     "ddbfc25f384806983af877240d152a2014fbf4e52b9bf9b7c24ea36aa6982f94  a.txt\n",
     "",
     0},

    // Failures to read it are usage errors, before the self-test and input.
    {"missing",
     {"--key-file=nokey", "a.txt"},
     "",
     "",
     usage_error("can't read key file `nokey': No such file or directory"),
     1},
    {"directory",
     {"--key-file=subdir", "a.txt"},
     "",
     "",
     usage_error("can't read key file `subdir': Is a directory"),
     1},
    {"not_a_directory",
     {"--key-file=a.txt/key", "a.txt"},
     "",
     "",
     usage_error("can't read key file `a.txt/key': Not a directory"),
     1},
    {"larger_than_1_mib",
     {"--key-file=large.key", "a.txt"},
     "",
     "",
     usage_error("key file `large.key' is larger than 1 MiB"),
     1},

    // The key may come from standard input only when the data does not.
    {"dev_stdin_and_files",
     {"--key-file=/dev/stdin", "a.txt"},
     "key",
     known::a_txt + "  a.txt\n"s,
     "",
     0},
    {"dev_stdin_and_lists",
     {"--check", "--key-file=/dev/stdin", "a.list"},
     "key",
     "a.txt: OK\n",
     "",
     0},
    {"dev_stdin_and_stdin_input", {"--key-file=/dev/stdin"}, "key", "", both_stdin, 1},
    {"dev_fd_0_and_stdin_input", {"--key-file=/dev/fd/0"}, "key", "", both_stdin, 1},
    {"proc_self_fd_0_and_stdin_input", {"--key-file=/proc/self/fd/0"}, "key", "", both_stdin, 1},
    {"same_pipe_by_another_name", {"--key-file=/dev/./stdin"}, "key", "", both_stdin, 1},
    {"dev_stdin_and_stdin_list", {"--check", "--key-file=/dev/stdin"}, "key", "", both_stdin, 1},
    {"dev_stdin_twice", {"--key-file=/dev/stdin", "a.txt", "/dev/stdin"}, "key", "", both_stdin, 1},
    // The same pipe is found by what it is, under any name the key or an
    // operand gives it, before any byte of it is read.
    {"same_pipe_as_an_operand",
     {"--key-file=/dev/stdin", "/dev/./stdin"},
     "data",
     "",
     both_stdin,
     1},
    {"same_pipe_as_a_later_operand",
     {"--key-file=/dev/stdin", "a.txt", "//dev/stdin"},
     "data",
     "",
     both_stdin,
     1},
    {"same_pipe_through_thread_self",
     {"--key-file=/proc/thread-self/fd/0", "/proc/thread-self/fd/0"},
     "data",
     "",
     both_stdin,
     1},
    {"same_pipe_through_a_symlink",
     {"--key-file=stdin.link", "stdin.link"},
     "data",
     "",
     both_stdin,
     1},
    {"same_pipe_as_a_list",
     {"--check", "--key-file=/dev/stdin", "/dev/./stdin"},
     "data",
     "",
     both_stdin,
     1},
    {"symlink_and_stdin_input", {"--key-file=stdin.link"}, "data", "", both_stdin, 1},
    // A regular file gives the same bytes each time it is read.  Python's
    // hmac: the key "key" over the data "key".
    {"regular_key_file_also_an_operand",
     {"--key-file=plain.key", "plain.key"},
     "",
     "b5498854e238943a22c1f8ccfd4d8523b72b6e8880520e2eb7e72dbc06a17887  plain.key\n",
     "",
     0},
};

CLI_TABLE(key_file_cli, output_diagnostics_and_status, cases, expect_run(GetParam(), key_dir()));

// A named pipe that is not standard input: the message names the operand.
// The shell keeps the pipe open for writing, so that opening it does not
// wait; a run that read the key from it would wait for its end for ever.
TEST(key_file, named_pipe_that_is_also_an_operand) {
    run_options opts;
    opts.cwd = key_dir();
    const run_result r =
        run_program("/bin/sh",
                    {"-c", "exec 3<>key.fifo; printf key >&3; exec timeout 10 \"$0\" \"$@\"",
                     KEYEDSUM_PATH, "--key-file=key.fifo", "a.txt", "./key.fifo"},
                    opts);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage_error("the key and the input cannot both come from `./key.fifo'"));
    EXPECT_EQ(r.status, 1);
}

// Streams that are known by their names, before the key file is opened: a
// named pipe with no writer, where opening it would wait for one for ever,
// and standard input as a socket, which cannot be opened at all.
TEST(key_file, stream_refused_before_it_is_opened) {
    struct stream_case {
        const char *name;
        const char *script;
        std::vector<std::string> args;
        std::string err;
    };
    const stream_case streams[] = {
        {"named_pipe_without_a_writer",
         "exec timeout 10 \"$0\" \"$@\"",
         {"--key-file=key.fifo", "a.txt", "./key.fifo"},
         usage_error("the key and the input cannot both come from `./key.fifo'")},
        {"socket_as_standard_input",
         "command -v python3 >/dev/null || exit 77; exec python3 -c '"
         "import os, socket, sys\n"
         "a, b = socket.socketpair()\n"
         "b.sendall(b\"key\")\n"
         "b.close()\n"
         "os.dup2(a.fileno(), 0)\n"
         "os.execv(sys.argv[1], sys.argv[1:])' \"$0\" \"$@\"",
         {"--key-file=/dev/./stdin"},
         both_stdin},
    };
    for (const stream_case &c : streams) {
        SCOPED_TRACE(c.name);
        run_options opts;
        opts.cwd = key_dir();
        std::vector<std::string> args = {"-c", c.script, KEYEDSUM_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run_program("/bin/sh", args, opts);
        if (r.status == 77) continue;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

} // namespace
