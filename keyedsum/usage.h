// keyedsum's fixed texts: the version, the help and the usage line.
#ifndef KEYEDSUM_USAGE_H
#define KEYEDSUM_USAGE_H

// The version text on standard output; status 0.
[[noreturn]] void print_version();

// The help on standard output; status 0.
[[noreturn]] void print_help();

// The usage line on standard error, followed by the line that points to
// --help when the command line used any option that the usage line does not
// show; status 1.
[[noreturn]] void print_usage(bool point_to_help);

#endif
