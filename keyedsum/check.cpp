#include "check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "checklist.h"
#include "hash_input.h"
#include "open_read.h"
#include "parallel.h"
#include "report.h"
#include "same_file.h"
#include "stdout_line.h"
#include "sum_lines.h"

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
};

// A line of the list while its file is hashed by the parallel runner: the
// payload of its job.  The entry the list reader gives lives only while its
// handler runs, so the name is copied.
struct listed_file {
    unsigned long long line; // its line number
    bool improper;           // a line with nothing to hash
    std::size_t name_length;
    unsigned char expected[32]; // the listed digest
    char name[max_list_line + 1];
};

// The list lines whose files may be hashed or waiting at once, with few
// jobs.  The main thread reads ahead this far and then waits until half of
// them are done: where threads outnumber processors every wait costs a
// sleep and a wake-up, and so they come once for many lines rather than for
// each.  A name store stays untouched beyond its name.
constexpr unsigned lines_in_flight = 64;

enum class verdict { improper, matched, mismatched, ignored, unreadable };

list_reader reader;
// Like coreutils, one form of untagged lines for the whole run (see
// untagged_form).
untagged_form form;
read_buffers buffers;
unsigned char list_chunk[64 * 1024];

// What a line comes to: with improper, nothing was hashed; otherwise r is
// the result of hashing its file.
verdict judge(const check_settings &settings, bool improper, const unsigned char *expected,
              const hash_result &r) {
    if (improper) return verdict::improper;
    if (r.outcome == hash_outcome::done)
        return r.length == 32 && digests_equal(r.digest, expected) ? verdict::matched
                                                                   : verdict::mismatched;
    if (r.outcome == hash_outcome::open_failed && r.error == ENOENT && settings.ignore_missing)
        return verdict::ignored;
    return verdict::unreadable;
}

// Whether putting the verdict writes to standard error or may end the run.
bool verdict_has_message(const check_settings &settings, verdict v) {
    return v == verdict::unreadable || (v == verdict::improper && settings.warn);
}

// False when the line could not be written.
bool put_verdict(const list_state &s, const char *name, std::size_t name_length, const char *text) {
    if (s.settings->status) return true;
    return put_stdout_line([&] { return put_verdict_line(stdout, name, name_length, text); });
}

// Writes what the verdict on one line says, and counts it.  False when its
// line could not be written.
bool put_judged(list_state &s, verdict v, unsigned long long line_number, const char *name,
                std::size_t name_length, const hash_result &r) {
    switch (v) {
    case verdict::improper:
        ++s.improper;
        if (s.settings->warn)
            diagnostic("%s: %s: %llu: improperly formatted checksum line\n", program(),
                       shown_name(s.display_name), line_number);
        return true;
    case verdict::ignored: return true;
    case verdict::matched:
    case verdict::mismatched: {
        const bool match = v == verdict::matched;
        const char *text = !match ? "FAILED" : s.settings->quiet ? nullptr : "OK";
        if (text && !put_verdict(s, name, name_length, text)) return false;
        ++(match ? s.matched : s.mismatched);
        return true;
    }
    case verdict::unreadable:
        if (failure_is_fatal(r)) jobs_stop();
        report_input_failure(name, r);
        ++s.unreadable;
        return put_verdict(s, name, name_length, "FAILED open or read");
    }
    return true;
}

verdict job_verdict(const list_state &s, const job *j) {
    const listed_file &f = *static_cast<const listed_file *>(j->payload);
    return judge(*s.settings, f.improper, f.expected, j->result);
}

bool job_has_message(void *context, const job *j) {
    const list_state &s = *static_cast<const list_state *>(context);
    return verdict_has_message(*s.settings, job_verdict(s, j));
}

bool put_job(void *context, job *j) {
    list_state &s = *static_cast<list_state *>(context);
    const listed_file &f = *static_cast<const listed_file *>(j->payload);
    const hash_result r = j->result;
    return put_judged(s, job_verdict(s, j), f.line, f.name, f.name_length, r);
}

void check_entry_line(void *context, unsigned long long line_number, const check_entry *e) {
    list_state &s = *static_cast<list_state *>(context);
    if (e) ++s.proper;
    if (s.parallel) {
        job *j = jobs_next();
        listed_file &f = *static_cast<listed_file *>(j->payload);
        f.improper = !e;
        f.line = line_number;
        if (e) {
            memcpy(f.name, e->name, e->name_length + 1);
            f.name_length = e->name_length;
            memcpy(f.expected, e->digest, sizeof f.expected);
            j->name = f.name;
        }
        return jobs_submit();
    }
    hash_result r{};
    if (e) hash_input(e->name, false, s.key, s.key_length, &buffers, &r);
    const verdict v = judge(*s.settings, !e, e ? e->digest : nullptr, r);
    if (!put_judged(s, v, line_number, e ? e->name : nullptr, e ? e->name_length : 0, r))
        write_failed();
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
        if (fstat(to, &out) == 0 && same_file(out, list)) return true;
    return false;
}

// Verifies one list; false when anything in it failed.
bool check_list(const char *name, bool is_stdin, list_state &s) {
    int fd = STDIN_FILENO;
    if (!is_stdin) fd = open_read(name);
    if (fd < 0) {
        diagnostic("%s: can't open `%s': %s\n", program(), shown_name(name), strerror(errno));
        return false;
    }
    if (list_is_output(fd)) {
        if (!is_stdin) close(fd);
        diagnostic("%s: list `%s' is the output file\n", program(), shown_name(name));
        return false;
    }
    struct stat st;
    const bool waits = s.parallel && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
    if (s.parallel) jobs_emit_to({job_has_message, put_job, &s});
    list_start(&reader, check_entry_line, &s, &form);
    ssize_t got;
    while ((got = read_list(fd, waits)) > 0)
        list_feed(&reader, list_chunk, static_cast<std::size_t>(got));
    if (got < 0) {
        const int error = errno;
        if (!is_stdin) close(fd);
        // The verdicts on the lines read so far come first.
        if (s.parallel) jobs_drain();
        diagnostic("%s: error reading `%s': %s\n", program(), shown_name(name), strerror(error));
        return false;
    }
    list_end(&reader);
    if (!is_stdin) close(fd);
    if (s.parallel) jobs_drain();

    if (s.proper == 0) {
        diagnostic("%s: %s: no properly formatted checksum lines found\n", program(),
                   shown_name(s.display_name));
        return false;
    }
    if (!s.settings->status) {
        summary("line is improperly formatted", "lines are improperly formatted", s.improper);
        summary("listed file could not be read", "listed files could not be read", s.unreadable);
        summary("computed checksum did NOT match", "computed checksums did NOT match",
                s.mismatched);
        if (s.settings->ignore_missing && s.matched == 0)
            diagnostic("%s: %s: no file was verified\n", program(), shown_name(s.display_name));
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
    const unsigned lines = jobs < lines_in_flight ? lines_in_flight : jobs;
    const bool parallel =
        jobs > 1 && jobs_start(lines, jobs, nullptr, 0, sizeof(listed_file), key, key_length);
    bool ok = true;
    form = untagged_form::undecided;
    for (int i = 0; i < (count > 0 ? count : 1); ++i) {
        const bool is_stdin = count == 0;
        const char *name = is_stdin ? "-" : lists[i];
        list_state s{&settings, key, key_length, parallel, is_stdin ? "standard input" : name,
                     0,         0,   0,          0,        0};
        if (!check_list(name, is_stdin, s)) ok = false;
    }
    jobs_stop();
    return ok ? 0 : 1;
}
