// Whole-program test support: run a binary, capture everything it says.
#ifndef TARNWICK_RUN_PROGRAM_H
#define TARNWICK_RUN_PROGRAM_H

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

struct run_result {
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
    int status = -1;       // exit status, or 128 + signal number
    long peak_rss_kib = 0; // the child's largest resident set (ru_maxrss)
};

struct run_options {
    std::string input;         // bytes fed to standard input, then end of file
    std::string argv0;         // argv[0] to pass; empty means the program path
    std::string stdout_path;   // when set, standard output is opened on this file instead
    bool close_stdout = false; // start the program with standard output closed
    std::string cwd;           // working directory; empty means the current one
    // Variables added to the program's environment (e.g. LD_PRELOAD).
    std::vector<std::pair<std::string, std::string>> env;
    bool ignore_sigpipe = false; // start the program with SIGPIPE ignored
    // When not negative: a reader that goes away early. Standard output's
    // pipe is closed after this many bytes were read from it (0: at once).
    long stdout_limit = -1;
    // When set, standard input is this file (or directory) instead of input.
    std::string stdin_path;
    // input is fed over and over, for as long as the program reads it.
    bool repeat_input = false;
    // With stdout_path: open it for appending instead of truncating it.
    bool stdout_append = false;
    // Standard output is a pseudo-terminal in raw mode (isatty is true, bytes
    // pass unchanged), read from its other side; with stdout_limit that side
    // is closed after that many bytes, and writes then fail with EIO.
    bool stdout_terminal = false;
    // Standard error goes where standard output goes: into out, interleaved
    // as written, as a log that takes both streams sees it.
    bool stderr_to_stdout = false;
    // When not negative: the largest file the program may write (RLIMIT_FSIZE).
    // SIGXFSZ is ignored, so a write beyond it fails with EFBIG.
    long file_size_limit = -1;
    // Further limits set before the program starts (setrlimit: the resource,
    // and its soft and hard value), such as RLIMIT_AS or RLIMIT_NOFILE; it
    // then starts with no descriptor open but the standard streams.
    std::vector<std::pair<int, rlim_t>> limits;
    // When not negative, and the test runs as root: the program runs as this
    // user and group id (for RLIMIT_NPROC, which does not hold for root).
    long user = -1;
};

// Runs path with the given arguments (argv[0] excluded): spawn_program,
// then finish_program.
run_result run_program(const std::string &path, const std::vector<std::string> &args,
                       const run_options &opts = {});

// A program started and not yet waited for.  The descriptors are the test's
// ends of the program's standard streams, -1 where the stream is not a pipe
// or terminal of the test's.
struct spawned_program {
    pid_t pid = -1;
    int in = -1;  // standard input, until it is closed
    int out = -1; // standard output (pipe, or terminal with stdout_terminal)
    int err = -1; // standard error, unless stderr_to_stdout
};

// Starts path as opts says and returns at once, with standard input still
// open: the test may look at the running program, write to in and close it
// itself before finish_program.  pid is -1 (after a test failure) when the
// program could not be started.
spawned_program spawn_program(const std::string &path, const std::vector<std::string> &args,
                              const run_options &opts = {});

// Feeds opts.input to standard input (which is closed at once when input is
// empty) while reading standard output and error until both end, then waits
// for the program's exit.
run_result finish_program(spawned_program &p, const run_options &opts = {});

// Reads a whole file; aborts the test on failure.
std::string read_file(const std::string &path);
// Writes a whole file; aborts the test on failure.
void write_file(const std::string &path, const std::string &data);

// Makes a fresh directory under the system's temporary directory, named
// after prefix, that is removed with everything in it when the test process
// exits. Returns an empty string (after a test failure) when it cannot.
std::string make_scratch_dir(const std::string &prefix);

#endif
