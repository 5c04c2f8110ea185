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

// Copies n bytes of key material from src to dst without the C library: its
// copy loads them into vector registers that keyedsum_clear_registers
// (registers.h) cannot reach (xmm16-xmm31 where the processor has AVX-512)
// and leaves them there.
void copy_secret(void *dst, const void *src, std::size_t n);

} // namespace keyedsum_internal

#endif // KEYEDSUM_WIPE_H
