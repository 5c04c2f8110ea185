/* Preloaded by the allocation-failure tests: the Nth call of malloc in the
 * process fails with ENOMEM, N taken from KEYEDSUM_FAIL_MALLOC; every other
 * call goes to the C library.  Only malloc is affected, since that is what
 * the digest interface allocates with. */
#include <errno.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);

static long countdown = -1; /* -1: not read yet; 0: nothing (more) to fail */

void *malloc(size_t size) {
    if (countdown < 0) {
        const char *n = getenv("KEYEDSUM_FAIL_MALLOC");
        countdown = n ? atol(n) : 0;
    }
    if (countdown > 0 && --countdown == 0) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}
