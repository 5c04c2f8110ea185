/* hmac_hex - print the HMAC-SHA-256 of a message under a key, through the
 * keyedsum digest library.  With no key it prints the plain SHA-256.
 *
 *   hmac_hex MESSAGE [KEY]
 */
#include <keyedsum.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    hmac_context *ctx;
    const unsigned char *digest;
    size_t dlen, i;

    if (argc != 2 && argc != 3) {
        fputs("usage: hmac_hex MESSAGE [KEY]\n", stderr);
        return 1;
    }

    /* A null key asks for plain SHA-256; an empty key is a real HMAC key. */
    ctx = _ruvo_keyedsum_new(argc == 3 ? argv[2] : NULL, argc == 3 ? strlen(argv[2]) : 0);
    if (!ctx) {
        fprintf(stderr, "hmac_hex: %s\n", strerror(errno));
        return 1;
    }
    _ruvo_keyedsum_update(ctx, argv[1], strlen(argv[1]));
    digest = _ruvo_keyedsum_finalize(ctx, &dlen);
    if (!digest) {
        fprintf(stderr, "hmac_hex: %s\n", strerror(errno));
        _ruvo_keyedsum_release(ctx);
        return 1;
    }
    for (i = 0; i < dlen; i++)
        printf("%02x", digest[i]);
    putchar('\n');

    /* The digest lives inside the context: release it only after use. */
    _ruvo_keyedsum_release(ctx);
    return 0;
}
