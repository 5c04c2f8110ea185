#include "hash_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "hash_input.h"
#include "key.h"
#include "parallel.h"
#include "report.h"
#include "stdout_line.h"
#include "sum_lines.h"

namespace {

read_buffers buffers;

struct hash_run {
    const options *o;
    line_style style;
    bool is_stdin;
    int status;
};

bool put_line(const hash_run &run, const char *name, const hash_result &r) {
    return put_stdout_line(
        [&] { return put_digest_line(stdout, run.style, name, run.is_stdin, r.digest, r.length); });
}

// One input's result, in its turn: the line, or the diagnostic; a failure
// that ends the run ends it here, after the lines of every input before.
// False when the line could not be written.
bool take_result(hash_run &run, const char *name, const hash_result &r) {
    if (r.outcome == hash_outcome::done) return put_line(run, name, r);
    if (failure_is_fatal(r) || !run.o->keep_going) {
        // Nothing of the inputs after this one may run on while the message
        // is written and the process ends.
        jobs_stop();
        report_input_failure(name, r);
        finish(1);
    }
    report_input_failure(name, r);
    run.status = 1;
    return true;
}

// A worker writes the lines of the inputs that were hashed; a failure is the
// main thread's to report.
bool failure_message(void *, const job *j) {
    return j->result.outcome != hash_outcome::done;
}

bool put_job(void *context, job *j) {
    const hash_result r = j->result;
    return take_result(*static_cast<hash_run *>(context), j->name, r);
}

} // namespace

int hash_operands(char *const operands[], int count, const options &o, unsigned jobs) {
    hash_run run{&o, {o.binary, o.tag, o.zero}, count == 0, 0};
    const unsigned threads = static_cast<unsigned>(count) < jobs ? count : jobs;
    jobs_emit_to({failure_message, put_job, &run});
    if (jobs > 1 && count > 1 &&
        jobs_start(threads, threads, operands, static_cast<std::size_t>(count), 0, key_data(),
                   key_length())) {
        jobs_drain();
        jobs_stop();
        return run.status;
    }
    for (int i = 0; i < (count > 0 ? count : 1); ++i) {
        const char *name = run.is_stdin ? "-" : operands[i];
        hash_result r;
        hash_input(name, run.is_stdin, key_data(), key_length(), &buffers, &r);
        if (!take_result(run, name, r)) write_failed();
    }
    return run.status;
}

bool input_total(char *const operands[], int count, std::uint64_t *total) {
    *total = 0;
    struct stat st;
    if (count == 0) {
        if (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // Read from where it stands.
        off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (at < 0) at = 0;
        *total = at < st.st_size ? static_cast<std::uint64_t>(st.st_size - at) : 0;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (stat(operands[i], &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // Sparse files can add up past 2^64 bytes: the total stops there.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        *total = size > UINT64_MAX - *total ? UINT64_MAX : *total + size;
    }
    return true;
}
