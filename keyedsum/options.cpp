#include "options.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

enum class kind {
    flag,     // sets a field
    key_file, // --key-file=FILE or --key-file FILE
    jobs,     // --jobs=N or --jobs N
    help,     // ends the scan
    version,  // ends the scan
    end,      // "--": the next argument is the first operand
};

struct option_spec {
    const char *text; // the option written in full, without its value
    kind what;
    bool options::*field; // for a flag
    bool check_only;      // meaningful only with --check
};

constexpr option_spec option_table[] = {
    {"--", kind::end, nullptr, false},
    {"--version", kind::version, nullptr, false},
    {"--help", kind::help, nullptr, false},
    {"--binary", kind::flag, &options::binary, false},
    {"--check", kind::flag, &options::check, false},
    {"-c", kind::flag, &options::check, false},
    {"--tag", kind::flag, &options::tag, false},
    {"--zero", kind::flag, &options::zero, false},
    {"--keep-going", kind::flag, &options::keep_going, false},
    {"--progress", kind::flag, &options::progress, false},
    // Of the options meaningful only with --check, the first one given in
    // this order is the one a usage error names, as in sha256sum.
    {"--ignore-missing", kind::flag, &options::ignore_missing, true},
    {"--status", kind::flag, &options::status, true},
    {"--warn", kind::flag, &options::warn, true},
    {"--quiet", kind::flag, &options::quiet, true},
    {"--strict", kind::flag, &options::strict, true},
    {"--key-file", kind::key_file, nullptr, false},
    {"--jobs", kind::jobs, nullptr, false},
};

static_assert(max_jobs == 1024, "the usage message names the limit");

bool takes_value(const option_spec &spec) {
    return spec.what == kind::key_file || spec.what == kind::jobs;
}

// N of --jobs=N: decimal digits only, at most max_jobs.
bool parse_jobs(const char *text, unsigned *jobs) {
    if (!*text) return false;
    unsigned long value = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > max_jobs) return false;
    }
    *jobs = static_cast<unsigned>(value);
    return true;
}

// Two hyphens and a letter: the look of a long option.  In front of the key
// such a word is an option or an error, never the key, so that a typo
// cannot become one.
bool looks_long(const char *arg) {
    const char c = arg[0] == '-' && arg[1] == '-' ? arg[2] : '\0';
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const option_spec *find_option(const char *name, std::size_t length) {
    for (const option_spec &spec : option_table)
        if (strlen(spec.text) == length && strncmp(name, spec.text, length) == 0) return &spec;
    return nullptr;
}

scan_result usage(const char *message) {
    return {scan_outcome::usage_error, message, nullptr, 0, 0};
}

scan_result option_error(scan_outcome what, char *option, std::size_t length) {
    return {what, nullptr, option, static_cast<int>(length), 0};
}

} // namespace

scan_result scan_options(int argc, char *const argv[], options *o) {
    *o = options{};
    o->jobs = 1;
    int i = 1;
    for (; i < argc; ++i) {
        char *arg = argv[i];
        // A long option's value may follow its name after "=".
        const char *equals = looks_long(arg) ? strchr(arg, '=') : nullptr;
        const std::size_t length = equals ? static_cast<std::size_t>(equals - arg) : strlen(arg);
        const option_spec *spec = find_option(arg, length);
        if (!spec) {
            if (looks_long(arg)) return option_error(scan_outcome::unrecognized, arg, length);
            break;
        }
        const char *value = equals ? equals + 1 : nullptr;
        if (value && !takes_value(*spec))
            return option_error(scan_outcome::no_argument, arg, length);
        if (!value && takes_value(*spec)) {
            if (i + 1 == argc) return option_error(scan_outcome::needs_argument, arg, length);
            value = argv[++i];
        }
        switch (spec->what) {
        case kind::end:
            o->double_dash = true;
            return {scan_outcome::run, nullptr, nullptr, 0, i + 1};
        case kind::version: return {scan_outcome::version, nullptr, nullptr, 0, 0};
        case kind::help: return {scan_outcome::help, nullptr, nullptr, 0, 0};
        case kind::flag:
            // --quiet, --status and --warn override each other, as in
            // coreutils: the last one given counts.
            if (spec->field == &options::quiet || spec->field == &options::status ||
                spec->field == &options::warn)
                o->quiet = o->status = o->warn = false;
            o->*spec->field = true;
            break;
        case kind::key_file:
            if (o->key_file) return usage("the --key-file option may be given only once");
            if (!*value) return usage("the --key-file option needs a file name");
            o->key_file = value;
            break;
        case kind::jobs:
            // Given again, the last one counts, as with make -j.
            if (!parse_jobs(value, &o->jobs))
                return usage("the --jobs option needs a number from 0 to 1024");
            break;
        }
        // --binary, --version and -- are the options of old.
        if (spec->field != &options::binary) o->new_options = true;
    }
    return {scan_outcome::run, nullptr, nullptr, 0, i};
}

// Where several combinations are wrong, the one named is the one sha256sum
// names: --zero, then --tag, then --binary with --check.
const char *check_combination(const options &o) {
    if (o.zero && o.check) return "the --zero option is not supported when verifying checksums";
    if (o.tag && o.check) return "the --tag option is meaningless when verifying checksums";
    if (o.binary && o.check) return "the --binary option is meaningless when verifying checksums";
    if (o.binary && o.tag) return "the --binary and --tag options cannot be used together";
    if (o.binary && o.zero) return "the --binary and --zero options cannot be used together";
    if (o.check) return nullptr;
    for (const option_spec &spec : option_table) {
        if (!spec.check_only || !(o.*spec.field)) continue;
        static char message[96];
        snprintf(message, sizeof message,
                 "the %s option is meaningful only when verifying checksums", spec.text);
        return message;
    }
    return nullptr;
}
