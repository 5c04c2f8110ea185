// Known-answer self-test of the digest interface.
#ifndef KEYEDSUM_SELFTEST_H
#define KEYEDSUM_SELFTEST_H

enum class selftest_result { passed, wrong_answer, no_memory };

// Whether every RFC 4231 vector matches: passed, or wrong_answer at the first
// one that does not, or no_memory, with errno set, when a context could not
// be created or finalized (finalizing allocates the outer hash's).  Prints
// nothing.
selftest_result selftest();

#endif
