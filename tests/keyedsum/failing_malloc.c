/* Preloaded by the allocation-failure tests: the Nth call of malloc in the
 * process fails with ENOMEM, N taken from KEYEDSUM_FAIL_MALLOC; every other
 * call goes to the C library.  Only malloc is affected, since that is what
 * the digest interface allocates with.  The count is atomic: with --jobs,
 * threads allocate at the same time, and exactly one call must fail. */
#include <errno.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);

static long countdown = -1; /* -1: not read yet; 0: nothing (more) to fail */

void *malloc(size_t size) {
    /* The first call comes before any thread exists. */
    if (__atomic_load_n(&countdown, __ATOMIC_SEQ_CST) < 0) {
        const char *n = getenv("KEYEDSUM_FAIL_MALLOC");
        __atomic_store_n(&countdown, n ? atol(n) : 0, __ATOMIC_SEQ_CST);
    }
    long left = __atomic_load_n(&countdown, __ATOMIC_SEQ_CST);
    while (left > 0 && !__atomic_compare_exchange_n(&countdown, &left, left - 1, 0,
                                                    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if (left == 1) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}
