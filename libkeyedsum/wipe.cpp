#include "wipe.h"
#include "registers.h"

#include <cstring>

void keyedsum_internal::wipe(void *p, std::size_t n) {
    // What was just wiped from memory may still be in registers, and the
    // call below may be the first into the C library.
    keyedsum_clear_registers();
#if KEYEDSUM_HAVE_EXPLICIT_BZERO
    explicit_bzero(p, n);
#else
    // Stores through a volatile pointer are part of what the program does,
    // so none of them may be left out.
    volatile unsigned char *v = static_cast<volatile unsigned char *>(p);
    while (n--)
        *v++ = 0;
#endif
}

void keyedsum_internal::copy_secret(void *dst, const void *src, std::size_t n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // A string move through the general registers, which the compiler cannot
    // turn back into a call to memcpy.
    __asm__ volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(n) : : "memory");
#else
    // Volatile accesses keep the loop from being turned into a call.
    auto d = static_cast<volatile unsigned char *>(dst);
    auto s = static_cast<const volatile unsigned char *>(src);
    while (n--)
        *d++ = *s++;
#endif
}
