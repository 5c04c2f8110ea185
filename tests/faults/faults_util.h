// Shared pieces of the fault tests: a scratch directory of sample inputs and
// the diagnostics the two programs give for system errors.
#ifndef TARNWICK_FAULTS_UTIL_H
#define TARNWICK_FAULTS_UTIL_H

#include <cstring>
#include <string>

// A directory made once per test process and removed at its exit, holding:
//   a.txt  "abc"        sample.sexp  a mixed S-expression (several rows)
//   big    300000 bytes of mixed S-expression text
//   dir/   a directory
const std::string &scratch_dir();

// The mixed S-expression of sample.sexp.
const std::string &sample_sexp();

// The system's text for an error number, as both programs print it.
inline std::string error_text(int errnum) {
    return strerror(errnum);
}

#endif
