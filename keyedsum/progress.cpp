#include "progress.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "report.h"
#include "wake_signal.h"

namespace {

constexpr double first_draw = 0.5; // seconds into the run
constexpr double redraw = 0.1;     // seconds between two drawings

// Signals whose default action ends the process: while the line runs they
// are held in every thread and taken by the line's thread, which erases the
// line before it lets the signal end the process.  wake_signal wakes that
// thread when the run is over.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<std::uint64_t> bytes_done{0};

bool running = false; // set and cleared by the main thread only
bool shares_output = false;
bool total_known = false;
std::uint64_t total = 0;
timespec started;
pthread_t drawer;
sigset_t held; // blocked by progress_start, unblocked by progress_stop
bool pipe_held = false;

// Under the lock: what is on the terminal, and whether it may be drawn.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
std::size_t shown = 0; // characters of the line on the terminal, 0: none
int hidden = 0;
bool stopping = false;

double since_start() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - started.tv_sec) +
           static_cast<double>(now.tv_nsec - started.tv_nsec) / 1e9;
}

void put_terminal(const char *text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        // A terminal that cannot be written to shows nothing more of the
        // line; the messages will tell the rest.
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Blanks over what the line showed and returns to the start of the line:
// plain characters, so that it works on any terminal.
void erase_locked() {
    if (shown == 0) return;
    char blanks[256];
    std::size_t n = shown + 2 <= sizeof blanks ? shown : sizeof blanks - 2;
    blanks[0] = '\r';
    memset(blanks + 1, ' ', n);
    blanks[n + 1] = '\r';
    put_terminal(blanks, n + 2);
    shown = 0;
}

std::size_t terminal_width() {
    winsize ws;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col;
    return 80;
}

void draw_locked() {
    if (hidden > 0 || stopping) return;
    char line[256];
    line[0] = '\r';
    std::size_t n = progress_text(line + 1, sizeof line - 1, program(),
                                  bytes_done.load(std::memory_order_relaxed), total_known, total,
                                  since_start());
    // One column short of the width, so that the line never wraps and a
    // carriage return always reaches its start.
    const std::size_t width = terminal_width() - 1;
    if (n > width) n = width;
    std::size_t end = n + 1;
    // Blanks over the end of a longer line drawn before.
    while (end < shown + 1 && end < sizeof line)
        line[end++] = ' ';
    put_terminal(line, end);
    shown = end - 1;
}

void draw() {
    pthread_mutex_lock(&lock);
    draw_locked();
    pthread_mutex_unlock(&lock);
}

// Takes the line down; with for_good, it is not drawn again.
void erase(bool for_good) {
    pthread_mutex_lock(&lock);
    erase_locked();
    if (for_good) stopping = true;
    pthread_mutex_unlock(&lock);
}

timespec seconds_from_now(double seconds) {
    if (seconds < 0) seconds = 0;
    timespec t;
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    return t;
}

[[noreturn]] void end_by_signal(int sig) {
    erase(true);
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void *draw_loop(void *) {
    sigset_t wait_for = held;
    sigdelset(&wait_for, SIGPIPE);
    double next = first_draw;
    for (;;) {
        const timespec timeout = seconds_from_now(next - since_start());
        const int sig = sigtimedwait(&wait_for, nullptr, &timeout);
        pthread_mutex_lock(&lock);
        const bool stop = stopping;
        pthread_mutex_unlock(&lock);
        if (stop) return nullptr;
        if (sig > 0 && sig != wake_signal) end_by_signal(sig);
        if (sig < 0 && errno == EAGAIN) {
            draw();
            // After a late wake-up, the next drawing is still a tenth of a
            // second away, never sooner.
            const double now = since_start();
            next = next + redraw > now ? next + redraw : now + redraw;
        }
    }
}

bool is_default(int sig) {
    struct sigaction sa;
    return sigaction(sig, nullptr, &sa) == 0 && !(sa.sa_flags & SA_SIGINFO) &&
           sa.sa_handler == SIG_DFL;
}

// A figure of at least one step as "N.N UNIT": divided by step until it
// would print as step.0 or more in the next unit, the largest aside.
int put_scaled(char *out, std::size_t size, double v, double step, const char *const (&units)[6]) {
    v /= step;
    std::size_t u = 0;
    while (u + 1 < sizeof units / sizeof *units && v >= step - 0.05) {
        v /= step;
        ++u;
    }
    return snprintf(out, size, "%.1f %s", v, units[u]);
}

// "3.2 GiB": binary units, one decimal.
int put_size(char *out, std::size_t size, std::uint64_t bytes) {
    static constexpr const char *units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return snprintf(out, size, "%llu B", static_cast<unsigned long long>(bytes));
    return put_scaled(out, size, static_cast<double>(bytes), 1024, units);
}

// "1.4 GB/s": decimal units, one decimal, as transfer rates are given.
int put_rate(char *out, std::size_t size, double rate) {
    static constexpr const char *units[] = {"kB/s", "MB/s", "GB/s", "TB/s", "PB/s", "EB/s"};
    if (rate < 999.5) return snprintf(out, size, "%.0f B/s", rate);
    return put_scaled(out, size, rate, 1000, units);
}

// "0:05", "12:34", "1:02:03", to the nearest second.
int put_duration(char *out, std::size_t size, double seconds) {
    const unsigned long long s = static_cast<unsigned long long>(seconds + 0.5);
    if (s < 3600) return snprintf(out, size, "%llu:%02llu", s / 60, s % 60);
    return snprintf(out, size, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
}

} // namespace

std::size_t progress_text(char *out, std::size_t size, const char *prog, std::uint64_t done,
                          bool known, std::uint64_t all, double seconds) {
    char amount[32], of[32], rate_text[32], left[40];
    put_size(amount, sizeof amount, done);
    const bool with_total = known && done <= all;
    of[0] = '\0';
    if (with_total) {
        memcpy(of, " of ", 5);
        put_size(of + 4, sizeof of - 4, all);
    }
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    put_rate(rate_text, sizeof rate_text, rate);
    left[0] = '\0';
    if (with_total && rate > 0) {
        memcpy(left, ", ", 3);
        const int n =
            put_duration(left + 2, sizeof left - 2 - 5, static_cast<double>(all - done) / rate);
        if (n > 0) strcat(left, " left");
    }
    const int n = snprintf(out, size, "%s: %s%s, %s%s", prog, amount, of, rate_text, left);
    if (n < 0) return 0;
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

void progress_add(std::uint64_t bytes) {
    bytes_done.fetch_add(bytes, std::memory_order_relaxed);
}

void progress_start(bool known, std::uint64_t all, bool lines_end_in_newline) {
    if (running || !isatty(STDERR_FILENO)) return;
    shares_output = isatty(STDOUT_FILENO);
    // Lines that do not end in a newline leave the cursor where the line
    // would be drawn over them.
    if (shares_output && !lines_end_in_newline) return;
    total_known = known;
    total = all;
    clock_gettime(CLOCK_MONOTONIC, &started);

    sigemptyset(&held);
    for (int sig : ending_signals)
        if (is_default(sig)) sigaddset(&held, sig);
    sigaddset(&held, wake_signal);
    // A write to a closed pipe raises SIGPIPE in the thread that wrote; held
    // back, the write fails with EPIPE instead, the line can be taken down,
    // and then the signal is let through (progress_broken_pipe).
    pipe_held = is_default(SIGPIPE);
    if (pipe_held) sigaddset(&held, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    if (pthread_create(&drawer, nullptr, draw_loop, nullptr) != 0) {
        // Without its thread there is no line; the run goes on without it.
        pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
        return;
    }
    running = true;
    set_stderr_guard(progress_hide, progress_show, progress_broken_pipe);
    on_finish(progress_stop);
}

bool progress_shares_output() {
    return running && shares_output;
}

void progress_hide() {
    if (!running) return;
    pthread_mutex_lock(&lock);
    erase_locked();
    ++hidden;
    pthread_mutex_unlock(&lock);
}

void progress_show() {
    if (!running) return;
    pthread_mutex_lock(&lock);
    --hidden;
    pthread_mutex_unlock(&lock);
}

void progress_broken_pipe() {
    if (!running || !pipe_held) return;
    progress_stop();
    // Unblocked, a SIGPIPE held for this thread has ended the process by
    // now; the write that failed may have been another thread's.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

void progress_stop() {
    if (!running) return;
    erase(true);
    pthread_kill(drawer, wake_signal);
    pthread_join(drawer, nullptr);
    running = false;
    // A signal that came meanwhile now takes its course: an ending one ends
    // the process here, as it would have done at once without the line.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}
