#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char **environ;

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
    fcntl(out, F_SETFD, FD_CLOEXEC);
    term = open(ptsname(out), O_RDWR | O_NOCTTY | O_CLOEXEC);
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

// This process's environment with the variables of opts.env set, in place
// of any of the same name: built before the fork, since the child may only
// make async-signal-safe calls and setenv is none.
std::vector<std::string> environment_for(const run_options &opts) {
    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto &[name, value] : opts.env)
            replaced = replaced || entry.compare(0, name.size() + 1, name + '=') == 0;
        if (!replaced) vars.push_back(entry);
    }
    for (const auto &[name, value] : opts.env)
        vars.push_back(name + '=' + value);
    return vars;
}

// The null-terminated array that exec takes, pointing into words.
std::vector<char *> pointers_to(std::vector<std::string> &words) {
    std::vector<char *> p;
    for (auto &w : words)
        p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

// The pipes of the three streams, [0] read and [1] write; -1 where closed.
// All are close-on-exec, so that a program started while another one runs
// holds none of the other's pipes (which would keep its input from ending).
struct stream_pipes {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
};

void close_if_open(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void close_all(stream_pipes &p) {
    for (int *fd : {&p.in[0], &p.in[1], &p.out[0], &p.out[1], &p.err[0], &p.err[1]})
        close_if_open(*fd);
}

// In the child: fd becomes the standard stream target, open across exec.
void move_to(int fd, int target) {
    if (fd == target)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, target);
}

// In the child: connects the streams, sets the limits and signals, and
// becomes the program.
[[noreturn]] void exec_child(const char *path, char *const argv[], char *const envp[],
                             const run_options &opts, const stream_pipes &p) {
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) child_fail("chdir failed\n");
    if (!opts.stdin_path.empty()) {
        int fd = open(opts.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) child_fail("open stdin failed\n");
        move_to(fd, 0);
    } else {
        move_to(p.in[0], 0);
    }
    if (opts.close_stdout) {
        close(1);
    } else if (!opts.stdout_path.empty()) {
        const int mode = opts.stdout_append ? O_APPEND : O_TRUNC;
        int fd = open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644);
        if (fd < 0) child_fail("open stdout failed\n");
        move_to(fd, 1);
    } else {
        move_to(p.out[1], 1);
    }
    move_to(opts.stderr_to_stdout ? 1 : p.err[1], 2);
    if (opts.file_size_limit >= 0) {
        const rlim_t limit = static_cast<rlim_t>(opts.file_size_limit);
        const rlimit fsize = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) child_fail("setrlimit failed\n");
        signal(SIGXFSZ, SIG_IGN);
    }
    // Counted against the limits as from a shell: nothing but the standard
    // streams (the test's own runner may leave descriptors open to it).
    if (!opts.limits.empty()) close_range(3, ~0U, 0);
    for (const auto &[resource, value] : opts.limits) {
        const rlimit limit = {value, value};
        if (setrlimit(resource, &limit) != 0) child_fail("setrlimit failed\n");
    }
    if (opts.user >= 0 && geteuid() == 0) {
        const auto id = static_cast<uid_t>(opts.user);
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
            child_fail("setuid failed\n");
    }
    signal(SIGPIPE, opts.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    execve(path, argv, envp);
    child_fail("exec failed\n");
}

// Feeds standard input and drains both outputs together, so that neither
// side can block the other on a full pipe.
void pump(spawned_program &p, const run_options &opts, run_result &r) {
    size_t fed = 0;
    if (opts.input.empty())
        close_if_open(p.in);
    else if (p.in >= 0)
        fcntl(p.in, F_SETFL, fcntl(p.in, F_GETFL) | O_NONBLOCK);
    char buf[65536];
    while (p.out >= 0 || p.err >= 0 || p.in >= 0) {
        pollfd fds[3];
        int n = 0;
        if (p.out >= 0) fds[n++] = {p.out, POLLIN, 0};
        if (p.err >= 0) fds[n++] = {p.err, POLLIN, 0};
        if (p.in >= 0) fds[n++] = {p.in, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            if (fd == p.in) {
                ssize_t w = write(p.in, opts.input.data() + fed, opts.input.size() - fed);
                if (w > 0) fed += static_cast<size_t>(w);
                if (opts.repeat_input && fed == opts.input.size()) fed = 0;
                if (w < 0 || fed == opts.input.size()) close_if_open(p.in);
                continue;
            }
            const bool is_out = fd == p.out;
            size_t want = sizeof buf;
            if (is_out && opts.stdout_limit > 0)
                want = std::min(want, static_cast<size_t>(opts.stdout_limit) - r.out.size());
            ssize_t got = read(fd, buf, want);
            if (got > 0) (is_out ? r.out : r.err).append(buf, static_cast<size_t>(got));
            const bool limit_reached = is_out && opts.stdout_limit > 0 &&
                                       r.out.size() >= static_cast<size_t>(opts.stdout_limit);
            if (got <= 0 || limit_reached) close_if_open(is_out ? p.out : p.err);
        }
    }
    // Still open only when poll itself failed.
    close_if_open(p.in);
    close_if_open(p.out);
    close_if_open(p.err);
}

} // namespace

spawned_program spawn_program(const std::string &path, const std::vector<std::string> &args,
                              const run_options &opts) {
    spawned_program started;
    // A program that exits without reading all of its input (--version, an
    // early error) must not kill the test with SIGPIPE; the write then fails
    // with EPIPE and feeding stops.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words;
    words.push_back(opts.argv0.empty() ? path : opts.argv0);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = pointers_to(words);
    std::vector<std::string> vars = environment_for(opts);
    std::vector<char *> envp = pointers_to(vars);

    stream_pipes p;
    if (pipe2(p.in, O_CLOEXEC) != 0 || pipe2(p.out, O_CLOEXEC) != 0 ||
        pipe2(p.err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        close_all(p);
        return started;
    }
    // The terminal takes the place of the output pipe: the test reads one
    // side, and the program holds the only descriptor of the other.
    if (opts.stdout_terminal) {
        close_if_open(p.out[0]);
        close_if_open(p.out[1]);
        if (!open_terminal(p.out[0], p.out[1])) {
            close_all(p);
            return started;
        }
    }
    // A reader gone before the program starts: no process holds the read end.
    if (opts.stdout_limit == 0) close_if_open(p.out[0]);

    const pid_t pid = fork();
    if (pid == 0) exec_child(path.c_str(), argv.data(), envp.data(), opts, p);
    close_if_open(p.in[0]);
    close_if_open(p.out[1]);
    close_if_open(p.err[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close_all(p);
        return started;
    }
    started = {pid, p.in[1], p.out[0], p.err[0]};
    return started;
}

run_result finish_program(spawned_program &p, const run_options &opts) {
    run_result r;
    if (p.pid < 0) return r;
    pump(p, opts, r);
    int st = 0;
    rusage usage{};
    while (wait4(p.pid, &st, 0, &usage) < 0 && errno == EINTR) {
    }
    p.pid = -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.peak_rss_kib = usage.ru_maxrss;
    return r;
}

run_result run_program(const std::string &path, const std::vector<std::string> &args,
                       const run_options &opts) {
    spawned_program p = spawn_program(path, args, opts);
    return finish_program(p, opts);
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
