/* keyedsum.h - HMAC-SHA-256 and SHA-256 digest interface.
 *
 * One context per computation: create it with a key (or a null key for
 * plain SHA-256), feed it data in pieces of any size, finalize it, read the
 * 32-byte result, then release it.  The result points into the context and
 * stays valid until the release.
 *
 * Every function but the release needs a valid context: one that
 * _ruvo_keyedsum_new returned and that has not been released; a null one
 * crashes.  _ruvo_keyedsum_file needs a non-null result buffer.  Update,
 * finalize and release check, as far as they can, that the context is still
 * live, and stop a process that uses one after its release (or memory that
 * never held one) with a line on standard error naming the function and
 * abort().  That is a guard against a caller's bug, not a promise: once the
 * memory of a released context has been handed out again, its use goes
 * unnoticed.
 */
#ifndef KEYEDSUM_H
#define KEYEDSUM_H

#include <stddef.h>

#if defined(__GNUC__) || defined(__clang__)
#define KEYEDSUM_API __attribute__((visibility("default")))
#else
#define KEYEDSUM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hmac_context hmac_context;

/* A keyed (HMAC) context, or a plain SHA-256 context when key is null.
 * Returns null when memory is exhausted, with errno left by the allocator. */
KEYEDSUM_API hmac_context *_ruvo_keyedsum_new(const void *key, size_t keylen);

/* Appends length bytes; a null data pointer consumes nothing.  Data given
 * after finalization is ignored. */
KEYEDSUM_API void _ruvo_keyedsum_update(hmac_context *ctx, const void *data, size_t length);

/* Completes the computation and returns the 32-byte result inside the
 * context, storing 32 through r_dlen when it is not null.  Returns null when
 * memory for the outer hash is exhausted; the context stays the caller's. */
KEYEDSUM_API const void *_ruvo_keyedsum_finalize(hmac_context *ctx, size_t *r_dlen);

/* Wipes and frees the context; a null pointer is ignored.  Releasing it a
 * second time is a caller's bug (see above). */
KEYEDSUM_API void _ruvo_keyedsum_release(hmac_context *ctx);

/* Digest of a whole file into result.  Returns the result length (32), or -1
 * with errno set: EINVAL when resultsize is below 32, otherwise the value the
 * failing open, read or allocation left. */
KEYEDSUM_API int _ruvo_keyedsum_file(void *result, size_t resultsize, const char *filename,
                                     const void *key, size_t keylen);

#ifdef __cplusplus
}
#endif

#endif /* KEYEDSUM_H */
