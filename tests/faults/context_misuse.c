/* Calls one interface function on a context that is not live, the way a
 * caller's bug would: one already released, or memory that never held one.
 *
 *   context_misuse FUNCTION HOW
 *
 * FUNCTION is update, finalize or release; HOW is released or never-made.
 * The library is expected to stop the process with a line naming FUNCTION
 * and abort(); under AddressSanitizer, a released context gives its report
 * of the use after free first.  Should the call return, the harness says so
 * on standard output and exits with status 0. */
#include <keyedsum.h>

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

/* Memory of the right size and alignment that no creation ever filled. */
static union {
    unsigned char bytes[1024];
    long double align;
} never_made;

static int usage(void) {
    fputs("usage: context_misuse update|finalize|release released|never-made\n", stderr);
    return 2;
}

int main(int argc, char **argv) {
    /* The abort is the expected outcome: no core file for it. */
    const struct rlimit no_core = {0, 0};
    hmac_context *ctx;
    size_t length;

    if (argc != 3) return usage();
    setrlimit(RLIMIT_CORE, &no_core);
    if (strcmp(argv[2], "released") == 0) {
        ctx = _ruvo_keyedsum_new("key", 3);
        if (!ctx) return 2;
        _ruvo_keyedsum_update(ctx, "abc", 3);
        _ruvo_keyedsum_release(ctx);
    } else if (strcmp(argv[2], "never-made") == 0) {
        ctx = (hmac_context *)(void *)never_made.bytes;
    } else {
        return usage();
    }

    if (strcmp(argv[1], "update") == 0)
        _ruvo_keyedsum_update(ctx, "abc", 3);
    else if (strcmp(argv[1], "finalize") == 0)
        _ruvo_keyedsum_finalize(ctx, &length);
    else if (strcmp(argv[1], "release") == 0)
        _ruvo_keyedsum_release(ctx);
    else
        return usage();
    puts("the call returned");
    return 0;
}
