#include "check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "checklist.h"
#include "output.h"
#include "report.h"

namespace {

// What is known of the list in hand, for the line handler and the summary.
struct list_state {
    const check_settings *settings;
    const unsigned char *key;
    std::size_t key_length;
    read_buffers *buffers;
    const char *display_name; // in messages about the list
    unsigned long long improper;
    unsigned long long proper;
    unsigned long long unreadable;
    unsigned long long mismatched;
    unsigned long long matched;
};

list_reader reader;
unsigned char list_chunk[64 * 1024];

void verdict(const list_state &s, const check_entry &e, const char *text) {
    if (s.settings->status) return;
    if (!put_verdict_line(stdout, e.name, e.name_length, text)) write_failed();
}

void check_entry_line(void *context, unsigned long long line_number, const check_entry *e) {
    list_state &s = *static_cast<list_state *>(context);
    if (!e) {
        ++s.improper;
        if (s.settings->warn)
            diagnostic("%s: %s: %llu: improperly formatted checksum line\n", program(),
                       s.display_name, line_number);
        return;
    }
    ++s.proper;
    hash_result r;
    hash_input(e->name, false, s.key, s.key_length, s.buffers, &r);
    if (r.outcome == hash_outcome::done) {
        if (r.length == 32 && digests_equal(r.digest, e->digest)) {
            ++s.matched;
            if (!s.settings->quiet) verdict(s, *e, "OK");
        } else {
            ++s.mismatched;
            verdict(s, *e, "FAILED");
        }
        return;
    }
    if (r.outcome == hash_outcome::open_failed && r.error == ENOENT && s.settings->ignore_missing)
        return;
    report_input_failure(e->name, r);
    ++s.unreadable;
    verdict(s, *e, "FAILED open or read");
}

void summary(const char *singular, const char *plural, unsigned long long n) {
    if (n > 0) diagnostic("%s: WARNING: %llu %s\n", program(), n, n == 1 ? singular : plural);
}

// Verifies one list; false when anything in it failed.
bool check_list(const char *name, bool is_stdin, list_state &s) {
    FILE *in = is_stdin ? stdin : fopen(name, "rb");
    if (!in) {
        diagnostic("%s: can't open `%s': %s\n", program(), name, strerror(errno));
        return false;
    }
    list_start(&reader, check_entry_line, &s);
    std::size_t got;
    while ((got = fread(list_chunk, 1, sizeof list_chunk, in)) > 0) {
        list_feed(&reader, list_chunk, got);
        if (got < sizeof list_chunk) break;
    }
    if (ferror(in)) {
        const int error = errno;
        if (!is_stdin) fclose(in);
        diagnostic("%s: error reading `%s': %s\n", program(), name, strerror(error));
        return false;
    }
    list_end(&reader);
    if (!is_stdin) fclose(in);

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
                const unsigned char *key, std::size_t key_length, read_buffers *buffers) {
    bool ok = true;
    for (int i = 0; i < (count > 0 ? count : 1); ++i) {
        const bool is_stdin = count == 0;
        const char *name = is_stdin ? "-" : lists[i];
        list_state s{&settings, key, key_length, buffers, is_stdin ? "standard input" : name,
                     0,         0,   0,          0,       0};
        if (!check_list(name, is_stdin, s)) ok = false;
    }
    return ok ? 0 : 1;
}
