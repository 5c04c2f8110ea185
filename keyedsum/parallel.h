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

struct job {
    const char *name;           // the input; with stored names, name_store
    std::size_t name_length;    // check mode: the name's length
    bool improper;              // check mode: a line with nothing to hash
    unsigned long long line;    // check mode: its line number
    unsigned char expected[32]; // check mode: the listed digest
    hash_result result;         // filled in by a worker
    char *name_store;           // with stored names: room for a name of a list line
};

// Emits one finished job.  With on_main false it runs on a worker, under
// the runner's emission order: it may write to standard output, but when
// the job needs a message on standard error or ends the run it must do
// nothing and return false, and the main thread calls it again for the same
// job with on_main true, which must emit it.
using job_emitter = bool (*)(void *context, job *j, bool on_main);

// Starts `workers` threads for at most `capacity` jobs at once, hashing
// under the key (which must stay in place until jobs_stop).  With inputs,
// the jobs are those names, in order, and the workers take them themselves;
// without, the main thread submits each job (jobs_next, jobs_submit), and
// with names_stored each job has room for a name of up to max_list_line
// bytes.  On failure (no threads or no memory) nothing is left running and
// errno tells why.
bool jobs_start(unsigned capacity, unsigned workers, char *const *inputs, std::size_t input_count,
                bool names_stored, const unsigned char *key, std::size_t key_length);

// Where finished jobs go from now on; set before the first job finishes.
void jobs_emit_to(job_emitter emit, void *context);

// The job to fill in next; while none is free, waits for the emission of
// the oldest.
job *jobs_next();

// Hands the job from jobs_next to the workers (an improper one is done as
// soon as one takes it).
void jobs_submit();

// Waits until every job is emitted.
void jobs_drain();

// Waits until fd can be read, emitting meanwhile what the main thread must.
void jobs_wait_readable(int fd);

// Cancels the jobs in flight, waits for every worker to leave, and frees
// the workers' buffers.  The jobs stay readable.  Does nothing when the
// runner is not running.
void jobs_stop();

// The jobs of --jobs=0: one per online processor.
unsigned jobs_per_processor();

#endif
