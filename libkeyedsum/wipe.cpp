#include "wipe.h"

#include <cstring>

void keyedsum_internal::wipe(void *p, std::size_t n) {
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
