#include "parallel.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include "checklist.h"
#include "report.h"

namespace {

// An improper line of a list is a job with nothing to hash (slot_skip): it
// is taken in its turn like any other, and only then done, so that no job
// is emitted before it is taken and a slot is never used again while a
// worker may still look at it.
enum : int { slot_free, slot_queued, slot_skip, slot_done };

// Sent to a worker to break a blocking open or read (of a FIFO, a pipe, a
// terminal) when the run ends early.  Its default action is to ignore it, so
// handling it changes nothing for anyone else who sends it; it is blocked in
// every thread but the workers.
constexpr int interrupt_signal = SIGURG;

// Small stacks: a worker needs a few KiB, and --jobs may ask for many.
constexpr std::size_t worker_stack = 512 * 1024;

// A job on a small file takes a few microseconds, about what it costs to put
// a thread to sleep and wake it again.  So a thread that waits first spins
// this long, and only then sleeps; most waits end within the spin.
constexpr long spin_nanoseconds = 100000;

struct worker {
    pthread_t thread;
    read_buffers *buffers;
    std::atomic<bool> finished;
};

// Jobs are numbered in order; job n lives in ring[n % capacity] and its
// state in states[n % capacity].  emitted <= taken <= submitted, and job n
// may be taken only while n < emitted + capacity, so a slot is used again
// only once its last job is emitted.
job *ring = nullptr;
std::atomic<int> *states = nullptr;
unsigned capacity = 0;
char *const *inputs = nullptr; // the workers take the jobs from here
std::atomic<unsigned long long> submitted{0};
std::atomic<unsigned long long> taken{0};
std::atomic<unsigned long long> emitted{0};

// The right to emit, held by one thread at a time.  A thread that finishes
// a job tries to take it; one that fails leaves its job to the holder, who
// looks again after letting go.
std::atomic<bool> emitting{false};
bool main_emits = false;         // the main thread holds it (main thread only)
std::atomic<bool> handed{false}; // the oldest job waits for the main thread

std::atomic<bool> stopping{false};
std::atomic<bool> cancel{false};

// Sleeping, for waits that outlast the spin.  A thread that sleeps says so
// first (under the lock), then looks once more; one that makes progress
// looks whether anyone sleeps and, if so, wakes them under the lock.  A
// worker that leaves is seen by polling (jobs_stop), not waited for.
// The plain POSIX primitives rather than the C++ ones: these need nothing
// of the C++ runtime's shared library, which would cost every run its
// start-up and pages.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t work_ready = PTHREAD_COND_INITIALIZER; // workers: a job can be taken, or stop
pthread_cond_t main_ready = PTHREAD_COND_INITIALIZER; // main: its turn, or a slot
std::atomic<int> sleeping_workers{0};
std::atomic<bool> main_sleeps{false};
std::atomic<unsigned long long> main_target{0}; // main waits for emitted >= this
std::atomic<bool> main_polls{false};            // in jobs_wait_readable: the pipe
int wake[2] = {-1, -1};

bool running = false;
bool hooked = false;
worker *workers = nullptr;
unsigned worker_count = 0;
char *names = nullptr;
const unsigned char *run_key = nullptr;
std::size_t run_key_length = 0;
job_emitter emit = nullptr;
void *emit_context = nullptr;

void on_interrupt(int) {}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

long nanoseconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000L + t.tv_nsec;
}

// Spins until ready() holds or the spin is over; returns ready().
template <typename condition>
bool spin_until(condition ready) {
    const long until = nanoseconds_now() + spin_nanoseconds;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpu_relax();
        }
        if (nanoseconds_now() > until) return ready();
    }
}

bool claimable() {
    const unsigned long long n = taken.load();
    return n < submitted.load() && n < emitted.load() + capacity;
}

bool worker_may_go() {
    return claimable() || stopping.load();
}

bool oldest_done() {
    const unsigned long long n = emitted.load();
    return n < submitted.load() && states[n % capacity].load() == slot_done;
}

bool main_may_go() {
    return handed.load() || emitted.load() >= main_target.load();
}

void wake_workers() {
    if (sleeping_workers.load() > 0) {
        pthread_mutex_lock(&lock);
        pthread_cond_broadcast(&work_ready);
        pthread_mutex_unlock(&lock);
    }
}

void wake_main() {
    if (main_sleeps.load() && main_may_go()) {
        pthread_mutex_lock(&lock);
        pthread_cond_signal(&main_ready);
        pthread_mutex_unlock(&lock);
    }
    if (main_polls.load() && handed.load()) (void)!write(wake[1], "", 1);
}

// Emits the oldest jobs while they are done.  False when one was left to
// the main thread.
bool emit_run(bool on_main) {
    bool advanced = false;
    bool all = true;
    while (oldest_done()) {
        const unsigned long long n = emitted.load();
        if (!emit(emit_context, &ring[n % capacity], on_main)) {
            handed.store(true);
            all = false;
            break;
        }
        states[n % capacity].store(slot_free);
        emitted.store(n + 1);
        advanced = true;
    }
    if (advanced) wake_workers();
    return all;
}

// Emits what is done, unless another thread is at it (then that one looks
// again when it lets go).  The main thread waits for its turn instead, and
// also takes the job left to it.
void emit_ready(bool on_main) {
    for (;;) {
        if (!on_main && handed.load()) return;
        if (!oldest_done()) return;
        if (emitting.exchange(true)) {
            if (!on_main) return;
            cpu_relax();
            continue;
        }
        if (on_main) {
            main_emits = true;
            handed.store(false);
        }
        const bool all = emit_run(on_main);
        if (on_main) main_emits = false;
        emitting.store(false);
        wake_main();
        if (!all) return;
    }
}

// The main thread's wait for emitted >= target, during which it emits what
// is left to it.
void main_wait(unsigned long long target) {
    main_target.store(target);
    for (;;) {
        if (handed.load()) emit_ready(true);
        if (emitted.load() >= target) return;
        if (spin_until(main_may_go)) continue;
        pthread_mutex_lock(&lock);
        main_sleeps.store(true);
        while (!main_may_go())
            pthread_cond_wait(&main_ready, &lock);
        main_sleeps.store(false);
        pthread_mutex_unlock(&lock);
    }
}

void *work(void *arg) {
    worker *self = static_cast<worker *>(arg);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, interrupt_signal);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
#if defined(__linux__) && !TARNWICK_TSAN
    // Every open and close takes the lock of the process's table of file
    // descriptors, and with many threads opening small files that lock is
    // where the time goes.  A table of its own (a copy, so the standard
    // streams are still there) makes each worker's opens its own affair.
    // Not under ThreadSanitizer, which keeps one table of descriptors for
    // the process and would see two workers' descriptor 5 as one.
    unshare(CLONE_FILES);
#endif

    for (;;) {
        if (stopping.load()) break;
        unsigned long long n = taken.load();
        if (n < submitted.load() && n < emitted.load() + capacity) {
            if (!taken.compare_exchange_weak(n, n + 1)) continue;
            job &j = ring[n % capacity];
            std::atomic<int> &state = states[n % capacity];
            if (inputs) j.name = inputs[n];
            if (inputs || state.load() != slot_skip)
                hash_input(j.name, false, run_key, run_key_length, self->buffers, &j.result,
                           &cancel, false);
            state.store(slot_done);
            emit_ready(false);
            continue;
        }
        if (spin_until(worker_may_go)) continue;
        pthread_mutex_lock(&lock);
        ++sleeping_workers;
        while (!worker_may_go())
            pthread_cond_wait(&work_ready, &lock);
        --sleeping_workers;
        pthread_mutex_unlock(&lock);
    }
    self->finished.store(true);
    return nullptr;
}

void free_workers() {
    for (unsigned i = 0; i < worker_count; ++i)
        free(workers[i].buffers);
    free(workers);
    workers = nullptr;
    worker_count = 0;
    for (int &fd : wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// Stops the workers started so far and waits for each to leave.  A worker
// blocked in a system call leaves when the interrupt breaks it; one sent
// just before the call would be lost, so it is sent again until the worker
// is gone.
void stop_workers() {
    cancel.store(true);
    pthread_mutex_lock(&lock);
    stopping.store(true);
    pthread_cond_broadcast(&work_ready);
    pthread_mutex_unlock(&lock);
    for (unsigned i = 0; i < worker_count; ++i) {
        while (!workers[i].finished.load()) {
            pthread_kill(workers[i].thread, interrupt_signal);
            const timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        pthread_join(workers[i].thread, nullptr);
    }
}

// The jobs stay allocated after a stop: the one being emitted when the run
// is stopped is still read.  They go with the process.
bool allocate(unsigned jobs, unsigned threads, bool names_stored) {
    const std::size_t name_room = max_list_line + 1;
    free(ring);
    free(states);
    free(names);
    ring = static_cast<job *>(malloc(jobs * sizeof(job)));
    states = static_cast<std::atomic<int> *>(malloc(jobs * sizeof(std::atomic<int>)));
    names = names_stored ? static_cast<char *>(malloc(jobs * name_room)) : nullptr;
    workers = static_cast<worker *>(malloc(threads * sizeof(worker)));
    if (!ring || !states || !workers || (names_stored && !names)) return false;
    for (unsigned i = 0; i < jobs; ++i) {
        new (&ring[i]) job{};
        ring[i].name_store = names ? names + i * name_room : nullptr;
        new (&states[i]) std::atomic<int>(slot_free);
    }
    for (unsigned i = 0; i < threads; ++i)
        new (&workers[i]) worker{};
    return pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0;
}

} // namespace

unsigned jobs_per_processor() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

bool jobs_start(unsigned jobs, unsigned threads, char *const *names_given, std::size_t count,
                bool names_stored, const unsigned char *key, std::size_t key_length) {
    capacity = jobs;
    inputs = names_given;
    // Nothing to take until every worker that can be had has started: a run
    // that cannot start leaves no trace.
    submitted = 0;
    taken = 0;
    emitted = 0;
    handed = false;
    stopping = false;
    cancel = false;
    run_key = key;
    run_key_length = key_length;

    struct sigaction sa = {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(interrupt_signal, &sa, nullptr); // no SA_RESTART: the call must break
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, interrupt_signal);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

    int error = ENOMEM;
    pthread_attr_t attr;
    const bool ready = allocate(jobs, threads, names_stored) && pthread_attr_init(&attr) == 0;
    if (!ready) error = errno;
    if (ready) pthread_attr_setstacksize(&attr, worker_stack);
    for (unsigned i = 0; ready && i < threads; ++i) {
        worker &w = workers[i];
        w.buffers = static_cast<read_buffers *>(malloc(sizeof(read_buffers)));
        error = w.buffers ? pthread_create(&w.thread, &attr, work, &w) : errno;
        if (error != 0) {
            free(w.buffers);
            break;
        }
        ++worker_count;
    }
    if (ready) pthread_attr_destroy(&attr);
    // Fewer workers than asked for (no memory or no threads for the rest)
    // still give the same output; none at all is a failure.
    if (worker_count == 0) {
        free_workers();
        errno = error;
        return false;
    }
    running = true;
    if (!hooked) on_finish(jobs_stop);
    hooked = true;
    if (inputs) {
        submitted.store(count);
        wake_workers();
    }
    return true;
}

void jobs_emit_to(job_emitter to, void *context) {
    emit = to;
    emit_context = context;
}

job *jobs_next() {
    const unsigned long long n = submitted.load();
    if (n - emitted.load() == capacity) main_wait(n - capacity + 1);
    job &j = ring[n % capacity];
    j.improper = false;
    j.name = nullptr;
    return &j;
}

void jobs_submit() {
    if (handed.load()) emit_ready(true);
    const unsigned long long n = submitted.load();
    states[n % capacity].store(ring[n % capacity].improper ? slot_skip : slot_queued);
    submitted.store(n + 1);
    wake_workers();
}

void jobs_drain() {
    main_wait(submitted.load());
}

void jobs_wait_readable(int fd) {
    for (;;) {
        // Said first, then looked: a worker that leaves a job to this thread
        // from now on writes to the pipe.
        main_polls.store(true);
        const bool turn = handed.load();
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int n = turn ? 0 : poll(fds, 2, -1);
        main_polls.store(false);
        char drain[64];
        while (read(wake[0], drain, sizeof drain) > 0) {
        }
        if (handed.load()) emit_ready(true);
        if (n < 0 && errno != EINTR) return;
        if (n > 0 && fds[0].revents) return;
    }
}

void jobs_stop() {
    if (!running) return;
    running = false;
    // No worker writes while the run ends: the right to emit stays here.
    if (!main_emits) {
        while (emitting.exchange(true))
            sched_yield();
    }
    stop_workers();
    free_workers();
    if (!main_emits) emitting.store(false);
}
