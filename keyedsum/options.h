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

enum class scan_outcome { run, version, help, usage_error };

struct scan_result {
    scan_outcome outcome;
    const char *message; // for usage_error: the text after "PROGRAM: "
    int operands;        // for run: index in argv of the first operand
};

// Reads the options from argv[1] on.  Each is a whole argument compared with
// its full text, and only options in front of the first operand count;
// --help and --version end the scan at once.  Fills o and returns what to do.
scan_result scan_options(int argc, char *const argv[], options *o);

// A combination of options that makes no sense, as the message for a usage
// error, or null when there is none.
const char *check_combination(const options &o);

#endif
