// keyedsum's command line: the options in front of the key.
#ifndef KEYEDSUM_OPTIONS_H
#define KEYEDSUM_OPTIONS_H

struct options {
    bool binary;
    bool check;
    bool tag;
    bool zero;
    bool keep_going;
    // Check mode only.
    bool quiet;
    bool status;
    bool strict;
    bool warn;
    bool ignore_missing;
    bool progress;
    unsigned jobs;        // 0: one per online processor; 1 when not given
    const char *key_file; // null: the key is the first operand
    bool new_options;     // an option beyond --binary, --version and --
    bool double_dash;     // "--" ended the options
};

// The most jobs --jobs=N takes.
inline constexpr unsigned max_jobs = 1024;

enum class scan_outcome {
    run,
    version,
    help,
    usage_error,
    unrecognized,   // two hyphens and a letter, but none of the options
    no_argument,    // "=VALUE" after an option that takes none
    needs_argument, // --key-file or --jobs as the last argument
};

struct scan_result {
    scan_outcome outcome;
    const char *message; // for usage_error: the text after "PROGRAM: "
    char *option;        // for the three option errors: the argument,
    int option_length;   // as far as its first "=", if any
    int operands;        // for run: index in argv of the first operand
};

// Reads the options from argv[1] on.  Each is compared with its full text
// (no abbreviations), the value of --key-file and --jobs after "=" or as the
// next argument; only options in front of the first operand count, and
// there an argument of two hyphens and a letter is an option or an error,
// never the key.  --help and --version end the scan at once.  Fills o and
// returns what to do.
scan_result scan_options(int argc, char *const argv[], options *o);

// A combination of options that makes no sense, as the message for a usage
// error, or null when there is none.
const char *check_combination(const options &o);

#endif
