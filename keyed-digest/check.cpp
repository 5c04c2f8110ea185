#include "check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checklist.h"
#include "hashing.h"
#include "output.h"
#include "parallel.h"
#include "progress.h"
#include "report.h"

namespace {

// What is known of the list in hand, for the line handler and the summary.
struct list_state {
    const check_settings *settings;
    const unsigned char *key;
    std::size_t key_length;
    bool parallel;            // the listed files go to the parallel runner
    const char *display_name; // in messages about the list
    unsigned long long improper;
    unsigned long long proper;
    unsigned long long unreadable;
    unsigned long long mismatched;
    unsigned long long matched;
    int write_error; // of a line a worker wrote
};

list_reader reader;
read_buffers buffers;
unsigned char list_chunk[64 * 1024];

// False when the line could not be written.
bool put_verdict(const list_state &s, const char *name, std::size_t name_length, const char *text) {
    if (s.settings->status) return true;
    const bool shared = progress_shares_output();
    if (shared) progress_hide();
    bool ok = put_verdict_line(stdout, name, name_length, text);
    if (shared) ok = fflush(stdout) == 0 && ok;
    if (shared) progress_show();
    return ok;
}

void improper_line(list_state &s, unsigned long long line_number) {
    ++s.improper;
    if (s.settings->warn)
        diagnostic("%s: %s: %llu: improperly formatted checksum line\n", program(), s.display_name,
                   line_number);
}

// The verdict on one listed file from the result of hashing it.  Off the
// main thread (on_main false) only what needs no message is done: then it
// returns false, having done nothing, for the main thread to do it all.
bool judge(list_state &s, const char *name, std::size_t name_length, const unsigned char *expected,
           const hash_result &r, bool on_main) {
    if (r.outcome == hash_outcome::done) {
        const bool match = r.length == 32 && digests_equal(r.digest, expected);
        const char *text = !match ? "FAILED" : s.settings->quiet ? nullptr : "OK";
        if (text && !put_verdict(s, name, name_length, text)) {
            if (on_main) write_failed();
            s.write_error = errno;
            return false;
        }
        ++(match ? s.matched : s.mismatched);
        return true;
    }
    if (r.outcome == hash_outcome::open_failed && r.error == ENOENT && s.settings->ignore_missing)
        return true;
    if (!on_main) return false;
    if (failure_is_fatal(r)) jobs_stop();
    report_input_failure(name, r);
    ++s.unreadable;
    if (!put_verdict(s, name, name_length, "FAILED open or read")) write_failed();
    return true;
}

bool emit_job(void *context, job *j, bool on_main) {
    list_state &s = *static_cast<list_state *>(context);
    if (on_main && s.write_error) write_failed(s.write_error);
    if (j->improper) {
        if (!on_main && s.settings->warn) return false;
        improper_line(s, j->line);
        return true;
    }
    const hash_result r = j->result;
    return judge(s, j->name, j->name_length, j->expected, r, on_main);
}

void check_entry_line(void *context, unsigned long long line_number, const check_entry *e) {
    list_state &s = *static_cast<list_state *>(context);
    if (e) ++s.proper;
    if (s.parallel) {
        job *j = jobs_next();
        j->improper = !e;
        j->line = line_number;
        if (e) {
            // The entry lives only while this handler runs.
            memcpy(j->name_store, e->name, e->name_length + 1);
            j->name = j->name_store;
            j->name_length = e->name_length;
            memcpy(j->expected, e->digest, sizeof j->expected);
        }
        return jobs_submit();
    }
    if (!e) return improper_line(s, line_number);
    hash_result r;
    hash_input(e->name, false, s.key, s.key_length, &buffers, &r);
    judge(s, e->name, e->name_length, e->digest, r, true);
}

void summary(const char *singular, const char *plural, unsigned long long n) {
    if (n > 0) diagnostic("%s: WARNING: %llu %s\n", program(), n, n == 1 ? singular : plural);
}

// The next bytes of a list, or 0 at its end, or -1 with errno.  While the
// listed files are hashed in parallel and the list is a pipe or a terminal,
// their verdicts are written as they finish rather than when the next line
// comes.
ssize_t read_list(int fd, bool waits) {
    for (;;) {
        if (waits) jobs_wait_readable(fd);
        const ssize_t n = read(fd, list_chunk, sizeof list_chunk);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Whether the list open on fd is the regular file that standard output or
// standard error writes to: checking it would read its own verdicts and
// warnings back without end (keyedsum --check --warn k L 2>> L).  A list
// that was given descriptor 1 or 2 itself is not written to: that stream
// was closed.
bool list_is_output(int fd) {
    struct stat list, out;
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return false;
    if (fstat(fd, &list) != 0 || !S_ISREG(list.st_mode)) return false;
    for (int to : {STDOUT_FILENO, STDERR_FILENO})
        if (fstat(to, &out) == 0 && out.st_dev == list.st_dev && out.st_ino == list.st_ino)
            return true;
    return false;
}

// Verifies one list; false when anything in it failed.
bool check_list(const char *name, bool is_stdin, list_state &s) {
    int fd = STDIN_FILENO;
    if (!is_stdin) {
        do
            fd = open(name, O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        diagnostic("%s: can't open `%s': %s\n", program(), name, strerror(errno));
        return false;
    }
    if (list_is_output(fd)) {
        if (!is_stdin) close(fd);
        diagnostic("%s: list `%s' is the output file\n", program(), name);
        return false;
    }
    struct stat st;
    const bool waits = s.parallel && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
    if (s.parallel) jobs_emit_to(emit_job, &s);
    list_start(&reader, check_entry_line, &s);
    ssize_t got;
    while ((got = read_list(fd, waits)) > 0)
        list_feed(&reader, list_chunk, static_cast<std::size_t>(got));
    if (got < 0) {
        const int error = errno;
        if (!is_stdin) close(fd);
        // The verdicts on the lines read so far come first.
        if (s.parallel) jobs_drain();
        diagnostic("%s: error reading `%s': %s\n", program(), name, strerror(error));
        return false;
    }
    list_end(&reader);
    if (!is_stdin) close(fd);
    if (s.parallel) jobs_drain();

    if (s.proper == 0) {
        diagnostic("%s: %s: no properly formatted checksum lines found\n", program(),
                   s.display_name);
        return false;
    }
    if (!s.settings->status) {
        summary("line is improperly formatted", "lines are improperly formatted", s.improper);
        summary("listed file could not be read", "listed files could not be read", s.unreadable);
        summary("computed checksum did NOT match", "computed checksums did NOT match",
                s.mismatched);
        if (s.settings->ignore_missing && s.matched == 0)
            diagnostic("%s: %s: no file was verified\n", program(), s.display_name);
    }
    return s.matched > 0 && s.mismatched == 0 && s.unreadable == 0 &&
           !(s.settings->strict && s.improper > 0);
}

} // namespace

bool digests_equal(const unsigned char *a, const unsigned char *b) {
    // Every byte is looked at; the volatile accumulator keeps the compiler
    // from turning the loop into a comparison that stops early.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < 32; ++i)
        diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

int check_lists(char *const lists[], int count, const check_settings &settings,
                const unsigned char *key, std::size_t key_length, unsigned jobs) {
    const bool parallel = jobs > 1;
    if (parallel && !jobs_start(jobs, jobs, nullptr, 0, true, key, key_length))
        die(1, "%s: can't start %u jobs: %s\n", program(), jobs, strerror(errno));
    bool ok = true;
    for (int i = 0; i < (count > 0 ? count : 1); ++i) {
        const bool is_stdin = count == 0;
        const char *name = is_stdin ? "-" : lists[i];
        list_state s{&settings, key, key_length, parallel, is_stdin ? "standard input" : name, 0, 0,
                     0,         0,   0,          0};
        if (!check_list(name, is_stdin, s)) ok = false;
    }
    jobs_stop();
    return ok ? 0 : 1;
}
