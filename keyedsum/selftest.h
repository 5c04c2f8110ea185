// Known-answer self-test of the digest interface.
#ifndef KEYEDSUM_SELFTEST_H
#define KEYEDSUM_SELFTEST_H

// 0 when every RFC 4231 vector matches, -1 at the first one that does not
// (including a context that cannot be created or finalized).  Prints nothing.
int selftest();

#endif
