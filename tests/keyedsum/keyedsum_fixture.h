// Shared pieces of the keyedsum tests: the sample files with their known
// answers, run_program, and the fixed texts keyedsum prints.
#ifndef KEYEDSUM_FIXTURE_H
#define KEYEDSUM_FIXTURE_H

#include <string>

#include "run_program.h"
#include "samples.h"

// The usage line and the self-test failure as keyedsum prints them.
inline const std::string usage = "usage: keyedsum [--binary] key [filename]\n";
inline const std::string selftest_failed = "keyedsum: fatal error: self-test failed\n";
inline const std::string hyphen_key_warning =
    "keyedsum: warning: the key begins with '-'; write -- before such a key, or see --help\n";

#endif
