// The --check writer: instead of a dump, one line per syntax error in the
// form compilers use, NAME:LINE:COLUMN: error: MESSAGE (byte OFFSET), which
// editors and CI annotators jump to; and a summary at the end of the run.
//
// The display hands it the bytes of each input as it would show them, so
// that it can count lines and columns, and the errors as they come.
#ifndef PARENSCAN_CHECK_H
#define PARENSCAN_CHECK_H

#include <cstddef>

// Set by main for --check.
inline bool check_on;

// A new input begins: its name as the lines give it, offsets from 0.
void check_begin(const char *name);

// Bytes of the input about which nothing more will be reported.
void check_bytes(const unsigned char *bytes, size_t n);

// An error at the last of the n bytes (at least one) that follow those
// given to check_bytes.
void check_error(const unsigned char *bytes, size_t n, const char *message);

// The summary through logit, once errors were found: errors in total, the
// inputs that had any, and the inputs named.
void check_summary(unsigned long errors, unsigned long failing, unsigned long inputs);

#endif
