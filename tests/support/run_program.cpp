#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

[[noreturn]] void child_fail(const char *what) {
    // Only async-signal-safe calls between fork and exec.
    (void)!write(2, what, strlen(what));
    _exit(127);
}

// A pseudo-terminal pair in raw mode: the side read by the test in out, the
// program's side in term. False (after a test failure) when there is none.
bool open_terminal(int &out, int &term) {
    out = posix_openpt(O_RDWR | O_NOCTTY);
    if (out < 0 || grantpt(out) != 0 || unlockpt(out) != 0) {
        ADD_FAILURE() << "posix_openpt: " << strerror(errno);
        return false;
    }
    term = open(ptsname(out), O_RDWR | O_NOCTTY);
    if (term < 0) {
        ADD_FAILURE() << "open " << ptsname(out) << ": " << strerror(errno);
        return false;
    }
    termios mode;
    if (tcgetattr(term, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(term, TCSANOW, &mode);
    }
    return true;
}

} // namespace

run_result run_program(const std::string &path, const std::vector<std::string> &args,
                       const run_options &opts) {
    run_result r;
    // A program that exits without reading all of its input (--version, an
    // early error) must not kill the test with SIGPIPE; the write then fails
    // with EPIPE and feeding stops.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return r;
    }
    std::vector<std::string> owned;
    owned.push_back(opts.argv0.empty() ? path : opts.argv0);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &s : owned)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // The terminal takes the place of the output pipe: the test reads one
    // side, and the program holds the only descriptor of the other.
    if (opts.stdout_terminal) {
        close(out[0]);
        close(out[1]);
        if (!open_terminal(out[0], out[1])) return r;
    }
    // A reader gone before the program starts: no process holds the read end.
    if (opts.stdout_limit == 0) {
        close(out[0]);
        out[0] = -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) child_fail("chdir failed\n");
        if (!opts.stdin_path.empty()) {
            int fd = open(opts.stdin_path.c_str(), O_RDONLY);
            if (fd < 0) child_fail("open stdin failed\n");
            dup2(fd, 0);
            close(fd);
        } else {
            dup2(in[0], 0);
        }
        if (opts.close_stdout) {
            close(1);
        } else if (!opts.stdout_path.empty()) {
            const int mode = opts.stdout_append ? O_APPEND : O_TRUNC;
            int fd = open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | mode, 0644);
            if (fd < 0) child_fail("open stdout failed\n");
            dup2(fd, 1);
            close(fd);
        } else {
            dup2(out[1], 1);
        }
        dup2(opts.stderr_to_stdout ? 1 : err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            if (fd > 2) close(fd);
        if (opts.file_size_limit >= 0) {
            const rlim_t limit = static_cast<rlim_t>(opts.file_size_limit);
            const rlimit fsize = {limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) child_fail("setrlimit failed\n");
            signal(SIGXFSZ, SIG_IGN);
        }
        for (const auto &[name, value] : opts.env)
            setenv(name.c_str(), value.c_str(), 1);
        signal(SIGPIPE, opts.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        execv(path.c_str(), argv.data());
        child_fail("exec failed\n");
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return r;
    }

    // Feed standard input and drain both outputs together, so that neither
    // side can block the other on a full pipe.
    size_t fed = 0;
    int infd = in[1];
    if (opts.input.empty()) {
        close(infd);
        infd = -1;
    } else {
        fcntl(infd, F_SETFL, fcntl(infd, F_GETFL) | O_NONBLOCK);
    }
    int open_outputs = out[0] >= 0 ? 2 : 1;
    char buf[65536];
    while (open_outputs > 0 || infd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        if (infd >= 0) fds[n++] = {infd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == infd) {
                ssize_t w = write(infd, opts.input.data() + fed, opts.input.size() - fed);
                if (w > 0) fed += static_cast<size_t>(w);
                if (opts.repeat_input && fed == opts.input.size()) fed = 0;
                if (w < 0 || fed == opts.input.size()) {
                    close(infd);
                    infd = -1;
                }
                continue;
            }
            size_t want = sizeof buf;
            if (fd == out[0] && opts.stdout_limit > 0)
                want = std::min(want, static_cast<size_t>(opts.stdout_limit) - r.out.size());
            ssize_t got = read(fd, buf, want);
            if (got > 0) {
                (fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
            bool limit_reached = fd == out[0] && opts.stdout_limit > 0 &&
                                 r.out.size() >= static_cast<size_t>(opts.stdout_limit);
            if (got <= 0 || limit_reached) {
                close(fd);
                (fd == out[0] ? out[0] : err[0]) = -1;
                --open_outputs;
            }
        }
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

namespace {

std::vector<std::string> &scratch_dirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

void remove_scratch_dirs() {
    for (const std::string &dir : scratch_dirs()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

} // namespace

std::string make_scratch_dir(const std::string &prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
        return {};
    }
    if (scratch_dirs().empty()) atexit(remove_scratch_dirs);
    scratch_dirs().push_back(pattern);
    return pattern;
}

std::string read_file(const std::string &path) {
    std::string data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot open " << path << ": " << strerror(errno);
        return data;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    fclose(f);
    return data;
}

void write_file(const std::string &path, const std::string &data) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot create " << path << ": " << strerror(errno);
        return;
    }
    if (fwrite(data.data(), 1, data.size(), f) != data.size())
        ADD_FAILURE() << "short write to " << path;
    fclose(f);
}
