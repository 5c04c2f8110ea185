// Shared pieces of the fault tests: the sample files, run_program, and the
// system's texts for the errors they provoke.
#ifndef TARNWICK_FAULTS_UTIL_H
#define TARNWICK_FAULTS_UTIL_H

#include <cstring>
#include <string>

#include "run_program.h"
#include "samples.h"

// The system's text for an error number, as both programs print it.
inline std::string error_text(int errnum) {
    return strerror(errnum);
}

#endif
