// wipe.h - overwriting secrets.  The library wipes its records and the
// program its copies of the key the same way, through this one function.
#ifndef KEYEDSUM_WIPE_H
#define KEYEDSUM_WIPE_H

#include <cstddef>

// In the library's namespace: libkeyedsum.a is linked into programs that may
// well have a wipe of their own, and a plain name would quietly bind the
// library's calls to theirs.
namespace keyedsum_internal {

// Overwrites n bytes at p with zeros in a way the compiler may not drop as a
// dead store, even right before the memory is freed or goes out of scope.
void wipe(void *p, std::size_t n);

} // namespace keyedsum_internal

#endif // KEYEDSUM_WIPE_H
