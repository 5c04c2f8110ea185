#include "mapped.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <pthread.h>
#include <sys/mman.h>

#include "progress.h"

namespace {

// Where the thread that faults was reading when SIGBUS came.  Each thread
// maps its own windows, and the kernel sends SIGBUS to the thread that
// touched the page, so the state is per thread.
struct map_guard {
    sigjmp_buf resume;
    const unsigned char *begin;
    const unsigned char *end;
    volatile sig_atomic_t armed;
};

// initial-exec: the handler reads it, and a first access to dynamic TLS
// could allocate, which a signal handler must not.
__attribute__((tls_model("initial-exec"))) thread_local map_guard guard;

pthread_once_t handler_once = PTHREAD_ONCE_INIT;

// A page of the window that the file no longer has (it was truncated, or
// its storage failed) is reported as a read error of that input.  Any other
// SIGBUS is not ours to take: it gets the default action, as it would have
// without this handler.
void on_sigbus(int sig, siginfo_t *info, void *) {
    map_guard &g = guard;
    const auto *at = static_cast<const unsigned char *>(info->si_addr);
    if (g.armed && info->si_code > 0 && at >= g.begin && at < g.end) {
        g.armed = 0;
        siglongjmp(g.resume, 1);
    }
    signal(sig, SIG_DFL);
    // A fault recurs when the instruction runs again; a sent signal does not.
    if (info->si_code <= 0) raise(sig);
}

void install_handler() {
    struct sigaction sa = {};
    sa.sa_sigaction = on_sigbus;
    // Not blocked while it runs, so that leaving it by siglongjmp needs no
    // saved signal mask (and no system call per window to save one).
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
}

// Hashes one mapped window; false when a page of it was missing.  Kept
// apart so that nothing of the caller's lives across the sigsetjmp.
__attribute__((noinline)) bool hash_window(const unsigned char *bytes, std::size_t n,
                                           hmac_context *ctx, std::size_t chunk) {
    map_guard &g = guard;
    g.begin = bytes;
    g.end = bytes + n;
    if (sigsetjmp(g.resume, 0) != 0) return false;
    g.armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (std::size_t at = 0; at < n; at += chunk)
        _ruvo_keyedsum_update(ctx, bytes + at, n - at < chunk ? n - at : chunk);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g.armed = 0;
    return true;
}

} // namespace

map_outcome feed_mapped(int fd, std::uint64_t from, std::uint64_t size, hmac_context *ctx,
                        std::size_t chunk, const std::atomic<bool> *cancel, std::uint64_t *fed) {
    pthread_once(&handler_once, install_handler);
    *fed = 0;
    while (from + *fed < size) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return map_outcome::cancelled;
        const std::uint64_t at = from + *fed;
        const std::uint64_t end = (at / map_window + 1) * map_window;
        const std::size_t n = static_cast<std::size_t>((end < size ? end : size) - at);
        // Populated at once: one call fills the window's page tables, where
        // touching it page by page would take a fault every few pages.
        void *p =
            mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(at));
        if (p == MAP_FAILED) return map_outcome::fell_back;
        const bool whole = hash_window(static_cast<const unsigned char *>(p), n, ctx, chunk);
        munmap(p, n);
        if (!whole) {
            errno = EIO;
            return map_outcome::failed;
        }
        *fed += n;
        progress_add(n);
    }
    return map_outcome::done;
}
