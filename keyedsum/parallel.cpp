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
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include "keyedsum.h"
#include "report.h"
#include "wake_signal.h"

// Called, where defined, when the main thread of a run has chosen to sleep
// and before it says so: a test build holds it there, so that what the other
// threads do meanwhile is seen only by its look after saying so, or by the
// wake-up they post.  The program defines none.
extern "C" __attribute__((weak, visibility("hidden"))) void keyedsum_main_sleeping();

namespace {

// Small stacks: a worker needs a few KiB, and --jobs may ask for many.
constexpr std::size_t worker_stack = 512 * 1024;

// Address space held back while the workers start, one allowance for each
// and one for the main thread, and given back before any job is taken.  A
// thread whose allocator could not get an arena of its own maps a page for
// each context (two at once in a job), and the main thread writes its output
// through a buffer it allocates then; without the allowances the last worker
// started could leave no room for them, and a job would fail where one job
// alone does not.
constexpr std::size_t worker_allowance = 16 * 1024;
constexpr std::size_t main_allowance = 64 * 1024;

// A worker's start, reported to the main thread (start_reported).
enum : int { start_pending, start_ready, start_failed };

// A job on a small file takes a few microseconds, about what it costs to put
// a thread to sleep and wake it again; see main_idle.
constexpr long spin_nanoseconds = 100000;

struct worker {
    pthread_t thread;
    read_buffers *buffers;
    void *allowance;
    int start; // start_pending until the worker reports (under the lock)
    std::atomic<bool> finished;
};

// All the state of one run.
struct runner {
    // Jobs are numbered in order; job n lives in ring[n % capacity], and
    // done[n % capacity] is set once it is hashed and cleared once it is
    // emitted.  emitted <= taken <= submitted, and job n may be taken only
    // while n < emitted + capacity, so a slot is used again only once its
    // last job is emitted.
    job *ring = nullptr;
    std::atomic<bool> *done = nullptr;
    unsigned char *payloads = nullptr;
    unsigned capacity = 0;
    char *const *inputs = nullptr; // the workers take the jobs from here
    std::atomic<unsigned long long> submitted{0};
    std::atomic<unsigned long long> taken{0};
    std::atomic<unsigned long long> emitted{0};

    // The right to emit, held by one thread at a time.  A thread that
    // finishes a job tries to take it; one that fails leaves its job to the
    // holder, who looks again after letting go.
    std::atomic<bool> emitting{false};
    bool main_emits = false;         // the main thread holds it (main thread only)
    std::atomic<bool> handed{false}; // the oldest job waits for the main thread
    int write_error = 0;             // of a line a worker could not write
    job_emitter emitter{};

    std::atomic<bool> stopping{false};
    std::atomic<bool> cancel{false};

    // Sleeping (main_idle, worker_idle).  The plain POSIX primitives rather
    // than the C++ ones: these need nothing of the C++ runtime's shared
    // library, which would cost every run its start-up and pages.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work_ready = PTHREAD_COND_INITIALIZER;     // a job can be taken, or stop
    pthread_cond_t start_reported = PTHREAD_COND_INITIALIZER; // a worker is ready, or gave up
    unsigned reported = 0;                                    // workers that did (under the lock)
    std::atomic<bool> start_failed_once{false};               // one of them gave up
    std::atomic<int> sleeping_workers{0};
    // For the choice to spin: the threads of the run not asleep, and those
    // woken that have not run yet (workers under the lock, and main).
    std::atomic<int> awake{0};
    std::atomic<int> waking_workers{0};
    std::atomic<bool> main_waking{false};
    unsigned processors = 1; // that this process may run on
    std::atomic<bool> main_sleeps{false};
    std::atomic<bool (*)()> main_awaits{nullptr}; // what the sleeping main thread waits for
    int wake = -1;                                // an eventfd, written to wake the main thread

    bool running = false;
    bool hooked = false;
    worker *workers = nullptr;
    unsigned worker_count = 0;
    const unsigned char *key = nullptr;
    std::size_t key_length = 0;
};

runner run;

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

unsigned usable_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

// Whether a thread that spins has a processor to itself: the threads of the
// run that are not asleep, itself among them, are no more than the
// processors.  Otherwise its spin would only take the time of the thread it
// waits for.
int running_threads() {
    return run.awake.load(std::memory_order_relaxed) +
           run.waking_workers.load(std::memory_order_relaxed) +
           (run.main_waking.load(std::memory_order_relaxed) ? 1 : 0);
}

bool processor_free() {
    return running_threads() <= static_cast<int>(run.processors);
}

// Spins until ready() holds, the spin is over or a processor is wanted by
// another thread; returns ready().
template <typename condition>
bool spin_until(condition ready) {
    const long until = nanoseconds_now() + spin_nanoseconds;
    for (;;) {
        if (!processor_free()) return ready();
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            cpu_relax();
        }
        if (nanoseconds_now() > until) return ready();
    }
}

bool claimable() {
    const unsigned long long n = run.taken.load();
    return n < run.submitted.load() && n < run.emitted.load() + run.capacity;
}

bool worker_may_go() {
    return claimable() || run.stopping.load();
}

bool oldest_done() {
    const unsigned long long n = run.emitted.load();
    return n < run.submitted.load() && run.done[n % run.capacity].load();
}

// The main thread's turn: a job is left to it, and nobody holds the right
// to emit.
bool main_turn() {
    return run.handed.load() && !run.emitting.load();
}

// What the main thread waits for: besides its turn, one of these.
bool slot_open() {
    return run.submitted.load() - run.emitted.load() < run.capacity;
}

// A full ring is filled again once half of it is free, rather than slot by
// slot: with fewer processors than threads, a wake-up for each emitted job
// would make the main thread and the workers take turns at every job.
bool half_free() {
    return run.submitted.load() - run.emitted.load() <= run.capacity / 2;
}

bool all_emitted() {
    return run.emitted.load() >= run.submitted.load();
}

bool emitting_free() {
    return !run.emitting.load();
}

bool nothing_more() {
    return false;
}

bool main_may_go() {
    bool (*awaited)() = run.main_awaits.load();
    return main_turn() || (awaited && awaited());
}

// Wakes sleeping workers when there is a job to take: as many as wanted
// (the jobs there are to take), but no more than there are processors free
// for them, and at least one when the main thread asks.  A worker takes
// jobs until there are none, so one awake is enough for any number of jobs
// (a worker that asks is one); more only help where they can run at the
// same time.
void wake_workers(unsigned long long wanted, bool on_main = true) {
    const int free_processors = static_cast<int>(run.processors) - running_threads();
    if (!on_main && free_processors <= 0) return;
    if (run.sleeping_workers.load() > 0 && claimable()) {
        pthread_mutex_lock(&run.lock);
        const int sleepers = run.sleeping_workers.load();
        int n = free_processors > 0 ? free_processors : 1;
        if (static_cast<unsigned long long>(n) > wanted)
            n = wanted > 0 ? static_cast<int>(wanted) : 1;
        if (n > sleepers) n = sleepers;
        const int waking = run.waking_workers.load() + n;
        run.waking_workers.store(waking < sleepers ? waking : sleepers);
        for (int i = 0; i < n; ++i)
            pthread_cond_signal(&run.work_ready);
        pthread_mutex_unlock(&run.lock);
    }
}

// Called whenever the right to emit is let go: everything the main thread
// waits for but a readable list changes only then.
void wake_main() {
    if (run.main_sleeps.load() && main_may_go()) {
        run.main_waking.store(true, std::memory_order_relaxed);
        const std::uint64_t one = 1;
        (void)!write(run.wake, &one, sizeof one);
    }
}

// The main thread's sleep, until main_may_go() or fd (unless -1) can be
// read; true in the second case, and when poll fails (the read that follows
// will tell why).  Said first, then looked: a thread that lets the right to
// emit go from then on writes to the pipe.
bool main_sleep(int fd) {
    if (keyedsum_main_sleeping) keyedsum_main_sleeping();
    run.main_sleeps.store(true);
    bool readable = false;
    if (!main_may_go()) {
        --run.awake;
        pollfd fds[2] = {{run.wake, POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = poll(fds, fd >= 0 ? 2 : 1, -1);
        readable = (n > 0 && fds[1].revents) || (n < 0 && errno != EINTR);
        ++run.awake;
    }
    run.main_sleeps.store(false);
    run.main_waking.store(false, std::memory_order_relaxed);
    std::uint64_t count;
    (void)!read(run.wake, &count, sizeof count);
    return readable;
}

// Where the runner's threads wait: the main thread until ready() holds, its
// turn comes or fd can be read, a worker until it may go on.
//
// A job on a small file takes a few microseconds, about what it costs to
// put a thread to sleep and wake it again, so a waiting thread first spins
// for a while, and most waits end within the spin; only then it sleeps.
// But it spins only while there are no more threads awake than processors:
// with fewer processors than threads (--jobs above their number, or a
// process held to a few of them) a spinning thread takes the processor
// from the one it waits for, and waiting costs a sleep and a wake-up.  A
// sleeper says so first, then looks once more; whoever makes progress looks
// whether anyone sleeps and, only then, wakes them.  The workers sleep on
// one condition variable, as there may be many of them and new jobs or free
// slots concern them all.  The main thread sleeps in poll, on an eventfd
// the others write to: it may wait for its list to become readable at the same
// time, so that a verdict is written in its turn rather than when more of
// the list comes; it does not spin for that.
//
// main_idle returns whether fd can be read.
bool main_idle(bool (*ready)(), int fd = -1) {
    // The jobs it submitted while there was no processor for a worker are
    // taken now.
    wake_workers(run.submitted.load() - run.taken.load());
    run.main_awaits.store(ready);
    if (fd < 0 && spin_until(main_may_go)) return false;
    return main_sleep(fd);
}

void worker_idle() {
    if (spin_until(worker_may_go)) return;
    pthread_mutex_lock(&run.lock);
    ++run.sleeping_workers;
    --run.awake;
    while (!worker_may_go()) {
        pthread_cond_wait(&run.work_ready, &run.lock);
        if (run.waking_workers.load() > 0) --run.waking_workers;
    }
    ++run.awake;
    --run.sleeping_workers;
    pthread_mutex_unlock(&run.lock);
}

// One job's emission.  A worker leaves to the main thread what only that
// thread may emit, and a job whose line it could not write; the main thread
// reports the failed write first of all, and emits the rest.
bool emit_one(job *j, bool on_main) {
    const job_emitter &e = run.emitter;
    if (!on_main) {
        // Once a line could not be written, no other is.
        if (run.write_error || e.main_only(e.context, j)) return false;
        if (e.put(e.context, j)) return true;
        run.write_error = errno;
        return false;
    }
    if (run.write_error) write_failed(run.write_error);
    if (!e.put(e.context, j)) write_failed();
    return true;
}

// Emits the oldest jobs while they are done.  False when one was left to
// the main thread.
bool emit_run(bool on_main) {
    unsigned advanced = 0;
    bool all = true;
    while (oldest_done()) {
        const unsigned long long n = run.emitted.load();
        if (!emit_one(&run.ring[n % run.capacity], on_main)) {
            run.handed.store(true);
            all = false;
            break;
        }
        run.done[n % run.capacity].store(false);
        run.emitted.store(n + 1);
        ++advanced;
    }
    if (advanced) wake_workers(advanced, on_main);
    return all;
}

// Emits what is done, unless another thread is at it: that one looks again
// when it lets go, and the main thread, when a job is left to it, waits for
// its turn (main_turn) in its next wait.
void emit_ready(bool on_main) {
    for (;;) {
        if (!on_main && run.handed.load()) return;
        if (!oldest_done()) return;
        if (run.emitting.exchange(true)) return;
        if (on_main) {
            run.main_emits = true;
            run.handed.store(false);
        }
        const bool all = emit_run(on_main);
        if (on_main) run.main_emits = false;
        run.emitting.store(false);
        wake_main();
        if (!all) return;
    }
}

// The main thread's wait for ready(), or for fd (unless -1) to be readable,
// during which it emits what is left to it.
void main_wait(bool (*ready)(), int fd = -1) {
    for (;;) {
        if (run.handed.load()) emit_ready(true);
        if (ready()) return;
        if (main_idle(ready, fd)) return;
    }
}

// Whether this thread can make the contexts of a job: made and released
// once, their memory stays with the thread's allocator for its jobs.
bool can_hash() {
    hmac_context *ctx = _ruvo_keyedsum_new(run.key, run.key_length);
    const bool made = ctx && _ruvo_keyedsum_finalize(ctx, nullptr);
    _ruvo_keyedsum_release(ctx);
    return made;
}

// A worker's wait, with a stream open, until the jobs before its job (the
// number at context) are emitted.  Streams are rare: it looks every
// millisecond rather than being woken, and does not count as running
// meanwhile.
bool await_turn(void *context) {
    const unsigned long long n = *static_cast<const unsigned long long *>(context);
    --run.awake;
    while (run.emitted.load() < n && !run.cancel.load()) {
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    ++run.awake;
    return !run.cancel.load();
}

void report_start(worker *self, int start) {
    if (start == start_failed) run.start_failed_once.store(true);
    pthread_mutex_lock(&run.lock);
    self->start = start;
    ++run.reported;
    pthread_cond_signal(&run.start_reported);
    pthread_mutex_unlock(&run.lock);
}

void *work(void *arg) {
    worker *self = static_cast<worker *>(arg);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, wake_signal);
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
    // A worker that could not hash would fail a job that one job alone
    // does: it leaves before it takes any.
    if (!can_hash()) {
        self->finished.store(true);
        report_start(self, start_failed);
        return nullptr;
    }
    ++run.awake;
    report_start(self, start_ready);

    for (;;) {
        if (run.stopping.load()) break;
        unsigned long long n = run.taken.load();
        if (n < run.submitted.load() && n < run.emitted.load() + run.capacity) {
            if (!run.taken.compare_exchange_weak(n, n + 1)) continue;
            job &j = run.ring[n % run.capacity];
            if (run.inputs) j.name = run.inputs[n];
            // A job with nothing to hash (no name) is taken in its turn like
            // any other, and only then done, so that no job is emitted before
            // it is taken and a slot is never used again while a worker may
            // still look at it.
            if (j.name)
                hash_input(j.name, false, run.key, run.key_length, self->buffers, &j.result,
                           &run.cancel, false, await_turn, &n);
            run.done[n % run.capacity].store(true);
            emit_ready(false);
            continue;
        }
        worker_idle();
    }
    --run.awake;
    self->finished.store(true);
    return nullptr;
}

void free_workers() {
    for (unsigned i = 0; i < run.worker_count; ++i)
        free(run.workers[i].buffers);
    free(run.workers);
    run.workers = nullptr;
    run.worker_count = 0;
    if (run.wake >= 0) close(run.wake);
    run.wake = -1;
}

// Stops the workers started so far and waits for each to leave.  A worker
// blocked in a system call leaves when the interrupt breaks it; one sent
// just before the call would be lost, so it is sent again until the worker
// is gone.
void stop_workers() {
    run.cancel.store(true);
    pthread_mutex_lock(&run.lock);
    run.stopping.store(true);
    pthread_cond_broadcast(&run.work_ready);
    pthread_mutex_unlock(&run.lock);
    for (unsigned i = 0; i < run.worker_count; ++i) {
        if (run.workers[i].start == start_failed) continue; // joined when it gave up
        while (!run.workers[i].finished.load()) {
            pthread_kill(run.workers[i].thread, wake_signal);
            const timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        pthread_join(run.workers[i].thread, nullptr);
    }
}

void free_jobs() {
    free(run.ring);
    free(run.done);
    free(run.payloads);
    run.ring = nullptr;
    run.done = nullptr;
    run.payloads = nullptr;
}

// The jobs stay allocated after a stop: the one being emitted when the run
// is stopped is still read.  They go with the process.
bool allocate(unsigned jobs, unsigned threads, std::size_t payload_size) {
    free_jobs();
    run.ring = static_cast<job *>(malloc(jobs * sizeof(job)));
    run.done = static_cast<std::atomic<bool> *>(malloc(jobs * sizeof(std::atomic<bool>)));
    run.payloads =
        payload_size ? static_cast<unsigned char *>(malloc(jobs * payload_size)) : nullptr;
    run.workers = static_cast<worker *>(malloc(threads * sizeof(worker)));
    if (!run.ring || !run.done || !run.workers || (payload_size && !run.payloads)) return false;
    for (unsigned i = 0; i < jobs; ++i) {
        new (&run.ring[i]) job{};
        run.ring[i].payload = run.payloads ? run.payloads + i * payload_size : nullptr;
        new (&run.done[i]) std::atomic<bool>(false);
    }
    for (unsigned i = 0; i < threads; ++i)
        new (&run.workers[i]) worker{};
    run.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return run.wake >= 0;
}

// The descriptors an open could still be given, counted up to `wanted`: the
// free ones below the limit.
unsigned free_descriptors(unsigned wanted) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    unsigned found = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && found < wanted; ++fd)
        if (fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) ++found;
    return found;
}

void *take_allowance(std::size_t size) {
    void *p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void give_back(void *allowance, std::size_t size) {
    if (allowance) munmap(allowance, size);
}

// Starts a worker with all it needs but its contexts, which it makes
// itself; false (nothing of it left) when anything could not be had.
bool launch_worker(worker &w, const pthread_attr_t *attr) {
    w.allowance = take_allowance(worker_allowance);
    w.buffers = static_cast<read_buffers *>(malloc(sizeof(read_buffers)));
    w.start = start_pending;
    if (w.allowance && w.buffers && pthread_create(&w.thread, attr, work, &w) == 0) return true;
    give_back(w.allowance, worker_allowance);
    free(w.buffers);
    return false;
}

// Starts as many of `threads` workers as can be had, and waits until each
// is ready or has given up; returns how many are ready.  No job is taken
// before, so that none can fail for what a worker started after it took;
// the main thread keeps its allowance meanwhile, and one descriptor is left
// free for it (as for each worker, in case their tables are one).  Once a
// worker could not start, or found no memory for its contexts, no more are
// started.
unsigned start_workers(unsigned threads) {
    const unsigned descriptors = free_descriptors(threads + 1);
    if (descriptors < threads + 1) threads = descriptors > 0 ? descriptors - 1 : 0;
    pthread_attr_t attr;
    void *reserve = take_allowance(main_allowance);
    if (!reserve || pthread_attr_init(&attr) != 0) {
        give_back(reserve, main_allowance);
        return 0;
    }
    pthread_attr_setstacksize(&attr, worker_stack);
    run.reported = 0;
    run.start_failed_once = false;
    while (run.worker_count < threads && !run.start_failed_once.load() &&
           launch_worker(run.workers[run.worker_count], &attr))
        ++run.worker_count;
    pthread_attr_destroy(&attr);
    pthread_mutex_lock(&run.lock);
    while (run.reported < run.worker_count)
        pthread_cond_wait(&run.start_reported, &run.lock);
    pthread_mutex_unlock(&run.lock);

    unsigned ready = 0;
    for (unsigned i = 0; i < run.worker_count; ++i) {
        worker &w = run.workers[i];
        give_back(w.allowance, worker_allowance);
        if (w.start == start_ready) {
            ++ready;
        } else {
            pthread_join(w.thread, nullptr);
            free(w.buffers);
            w.buffers = nullptr;
        }
    }
    give_back(reserve, main_allowance);
    return ready;
}

} // namespace

unsigned jobs_per_processor() {
    return usable_processors();
}

bool jobs_start(unsigned jobs, unsigned threads, char *const *names_given, std::size_t count,
                std::size_t payload_size, const unsigned char *key, std::size_t key_length) {
    run.capacity = jobs;
    run.inputs = names_given;
    // Nothing to take until every worker that can be had has started: a run
    // that cannot start leaves no trace.
    run.submitted = 0;
    run.taken = 0;
    run.emitted = 0;
    run.handed = false;
    run.write_error = 0;
    run.stopping = false;
    run.cancel = false;
    run.key = key;
    run.key_length = key_length;
    run.awake = 1; // the main thread
    run.waking_workers = 0;
    run.main_waking = false;
    run.processors = usable_processors();

    struct sigaction sa = {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(wake_signal, &sa, nullptr); // no SA_RESTART: the call must break
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, wake_signal);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

    // None at all: the caller does the work itself, as with one job, and
    // has all that the runner took back.
    if (!allocate(jobs, threads, payload_size) || start_workers(threads) == 0) {
        free_workers();
        free_jobs();
        return false;
    }
    run.running = true;
    if (!run.hooked) on_finish(jobs_stop);
    run.hooked = true;
    if (run.inputs) {
        run.submitted.store(count);
        wake_workers(count);
    }
    return true;
}

void jobs_emit_to(const job_emitter &emitter) {
    run.emitter = emitter;
}

job *jobs_next() {
    if (!slot_open()) main_wait(half_free);
    job &j = run.ring[run.submitted.load() % run.capacity];
    j.name = nullptr;
    return &j;
}

void jobs_submit() {
    if (run.handed.load()) emit_ready(true);
    run.submitted.store(run.submitted.load() + 1);
    // With no processor free for a worker, the jobs wait until this thread
    // waits, or until a worker looks for the next one.
    if (running_threads() < static_cast<int>(run.processors)) wake_workers(1);
}

void jobs_drain() {
    main_wait(all_emitted);
}

void jobs_wait_readable(int fd) {
    main_wait(nothing_more, fd);
}

void jobs_stop() {
    if (!run.running) return;
    run.running = false;
    // No worker writes while the run ends: the right to emit stays here.
    if (!run.main_emits) {
        while (run.emitting.exchange(true))
            main_idle(emitting_free);
    }
    stop_workers();
    free_workers();
    if (!run.main_emits) run.emitting.store(false);
}
