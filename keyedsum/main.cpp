// keyedsum: HMAC-SHA-256 of each named file, or of standard input, under a
// key from the command line or a key file; printed as a checksum line or
// written raw, or checked against the lines of checksum lists.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "check.h"
#include "hash_mode.h"
#include "key.h"
#include "options.h"
#include "parallel.h"
#include "progress.h"
#include "report.h"
#include "selftest.h"
#include "usage.h"

namespace {

// A core dump of the process would hold the key, and so would the memory of
// a debugger attached by another process of the same user; on Linux both are
// refused once the process is not dumpable.
void keep_memory_private() {
#ifdef __linux__
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void take_key_file(const char *path, char *const operands[], int count) {
    int error = 0;
    const char *shared = nullptr;
    switch (key_from_file(path, operands, count, &error, &shared)) {
    case key_file_result::ok: return;
    case key_file_result::unreadable:
        usage_error("can't read key file `%s': %s", shown_name(path), strerror(error));
    case key_file_result::too_large:
        usage_error("key file `%s' is larger than 1 MiB", shown_name(path));
    case key_file_result::shared_stream:
        if (shared)
            usage_error("the key and the input cannot both come from `%s'", shown_name(shared));
        usage_error("the key and the input cannot both come from standard input");
    }
}

// The line of --progress, started before any other thread: the others
// inherit the signal mask it sets.  In check mode the lists are read as the
// run goes, so the total is not known in advance.
void start_progress(const options &o, char *const operands[], int count) {
    std::uint64_t total = 0;
    const bool known = !o.check && input_total(operands, count, &total);
    progress_start(known, total, !o.binary && !o.zero);
}

} // namespace

int main(int argc, char *argv[]) {
    keep_memory_private();
    set_program_name(program_name(argc, argv));
    options o;
    const scan_result scan = scan_options(argc, argv, &o);
    switch (scan.outcome) {
    case scan_outcome::run: break;
    case scan_outcome::version: print_version();
    case scan_outcome::help: print_help();
    case scan_outcome::usage_error: usage_error("%s", scan.message);
    case scan_outcome::unrecognized:
        // The word may be a file name that a glob put in front of the
        // operands: it is shown as names are, so that it cannot split the
        // message.  The run ends here, so it is cut at its "=" in place.
        scan.option[scan.option_length] = '\0';
        usage_error("unrecognized option '%s'", shown_name(scan.option));
    case scan_outcome::no_argument:
        usage_error("option '%.*s' doesn't allow an argument", scan.option_length, scan.option);
    case scan_outcome::needs_argument:
        usage_error("option '%.*s' requires an argument", scan.option_length, scan.option);
    }
    char **operands = argv + scan.operands;
    int count = argc - scan.operands;

    // The key operand is copied and wiped from the arguments first of all.
    const char *key_operand = nullptr;
    if (!o.key_file && count > 0) {
        key_operand = operands[0];
        key_from_argument(operands[0]);
        ++operands;
        --count;
    }
    if (const char *message = check_combination(o)) usage_error("%s", message);
    if (!o.key_file && !key_operand) print_usage(o.new_options);
    if (o.key_file) take_key_file(o.key_file, operands, count);
    // The argument now holds zeros; its first byte was kept by the copy.
    if (key_operand && key_length() > 0 && key_data()[0] == '-' && !o.double_dash)
        diagnostic("%s: warning: the key begins with '-'; write -- before such a key, or see "
                   "--help\n",
                   program());

    // Status 2 is for a wrong answer alone: memory may be short on another run.
    switch (selftest()) {
    case selftest_result::passed: break;
    case selftest_result::no_memory:
        die(1, "%s: can't allocate context: %s\n", program(), strerror(errno));
    case selftest_result::wrong_answer: die(2, "%s: fatal error: self-test failed\n", program());
    }

    if (o.progress) start_progress(o, operands, count);
    const unsigned jobs = o.jobs == 0 ? jobs_per_processor() : o.jobs;
    int status;
    if (o.check) {
        const check_settings settings{o.quiet, o.status, o.strict, o.warn, o.ignore_missing};
        status = check_lists(operands, count, settings, key_data(), key_length(), jobs);
    } else {
        status = hash_operands(operands, count, o, jobs);
    }
    flush_output();
    finish(status);
}
