// The parallel runner of --jobs: inputs hashed on several threads at once,
// each with its own context and read buffer, and their results emitted in
// the order the inputs come, each as soon as it and all before it are done.
// At most `capacity` jobs are in flight or waiting, so memory does not grow
// with the number of inputs.
//
// Results are emitted one at a time and strictly in order by whichever
// thread finishes the oldest job, so the output does not depend on the
// number of jobs.  A worker writes only the lines of standard output; a
// result that needs a message, or that ends the run, is left to the main
// thread.  When the run must end early, jobs_stop cancels what the workers
// are doing and waits until each has released its context and left, so
// that nothing runs or holds key material while the process ends.
#ifndef KEYEDSUM_PARALLEL_H
#define KEYEDSUM_PARALLEL_H

#include <cstddef>

#include "hash_input.h"

// One input of the runner.  The payload is the caller's own record of the
// job, payload_size bytes given to jobs_start; the runner only keeps it with
// the job.
struct job {
    const char *name;   // the input; none: a job with nothing to hash
    hash_result result; // filled in by a worker
    void *payload;
};

// How finished jobs are emitted, one at a time and in order.  A worker emits
// only a job for which main_only is false, and leaves the others to the main
// thread, which emits them in their turn: main_only tells whether emitting
// the job writes to standard error or may end the run.  put emits a job and
// returns false when its line could not be written (errno tells why); that
// failure is reported by the runner, on the main thread, and ends the run.
struct job_emitter {
    bool (*main_only)(void *context, const job *j);
    bool (*put)(void *context, job *j);
    void *context;
};

// Starts up to `workers` threads for at most `capacity` jobs at once,
// hashing under the key (which must stay in place until jobs_stop).  With
// inputs, the jobs are those names, in order, and the workers take them
// themselves; without, the main thread submits each job (jobs_next,
// jobs_submit).  Each job has a payload of payload_size bytes (none when 0).
// Only as many workers start as can have their stack, read buffer, contexts
// and a descriptor, with enough left for the main thread to do one job;
// fewer give the same output.  False when not one could start: nothing is
// left running or held, and the caller does the work itself, as with one
// job.
bool jobs_start(unsigned capacity, unsigned workers, char *const *inputs, std::size_t input_count,
                std::size_t payload_size, const unsigned char *key, std::size_t key_length);

// Where finished jobs go from now on; set before the first job finishes.
void jobs_emit_to(const job_emitter &emitter);

// The job to fill in next, without a name; while none is free, waits for
// the emission of the oldest.
job *jobs_next();

// Hands the job from jobs_next to the workers (one without a name is done
// as soon as one takes it).
void jobs_submit();

// Waits until every job is emitted.
void jobs_drain();

// Waits until fd can be read, emitting meanwhile what the main thread must.
void jobs_wait_readable(int fd);

// Cancels the jobs in flight, waits for every worker to leave, and frees
// the workers' buffers.  The jobs stay readable.  Does nothing when the
// runner is not running.
void jobs_stop();

// The jobs of --jobs=0: one per processor this process may run on.
unsigned jobs_per_processor();

#endif
