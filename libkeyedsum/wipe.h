// wipe.h - overwriting secrets.  The library wipes its records and the
// program its copies of the key the same way, through this one function.
#ifndef KEYEDSUM_WIPE_H
#define KEYEDSUM_WIPE_H

#include <cstddef>

// Overwrites n bytes at p with zeros in a way the compiler may not drop as a
// dead store, even right before the memory is freed or goes out of scope.
void wipe(void *p, std::size_t n);

#endif // KEYEDSUM_WIPE_H
