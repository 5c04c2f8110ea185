/* Whether key material stays on the stack after the context that used it has
 * been released: the key itself for a 32-byte key, its SHA-256 for a longer
 * one, which replaces it; and what the compression of the padded key blocks
 * makes of them, that key material XOR the inner and the outer pad, as bytes,
 * as the big-endian words the compression loads and as those words plus the
 * round constants, the form its message schedule holds.
 *
 *   stack_residue 32|100
 *
 * The library wipes what it keeps, but the stack holds whatever else saved
 * registers or spilled a schedule there; the dynamic linker, resolving a
 * first call into the C library, saves every vector register, key bytes and
 * all.  This harness is linked as the programs are, so what it finds below
 * its own frame after a run is what they leave.  Built with
 * STACK_RESIDUE_PORTABLE it runs the portable compression whatever the
 * processor offers.  Exit status 0 when no 8 consecutive bytes of any of
 * these forms are found there, 1 when they are. */
#include <keyedsum.h>
#include <registers.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define SPAN (64 * 1024) /* far deeper than one run of the library goes */
#define FORMS 8
#define SECRET 32
#define RUN 8 /* bytes in a row that count as found */

#if STACK_RESIDUE_PORTABLE
void force_portable_compression(void); /* force_portable.cpp */
#endif

static const unsigned char key[100] = {
    0x29, 0x72, 0xbb, 0x04, 0x4d, 0x96, 0xdf, 0x28, 0x71, 0xba, 0x03, 0x4c, 0x95, 0xde, 0x27,
    0x70, 0xb9, 0x02, 0x4b, 0x94, 0xdd, 0x26, 0x6f, 0xb8, 0x01, 0x4a, 0x93, 0xdc, 0x25, 0x6e,
    0xb7, 0x00, 0x49, 0x92, 0xdb, 0x24, 0x6d, 0xb6, 0xff, 0x48, 0x91, 0xda, 0x23, 0x6c, 0xb5,
    0xfe, 0x47, 0x90, 0xd9, 0x22, 0x6b, 0xb4, 0xfd, 0x46, 0x8f, 0xd8, 0x21, 0x6a, 0xb3, 0xfc,
    0x45, 0x8e, 0xd7, 0x20, 0x69, 0xb2, 0xfb, 0x44, 0x8d, 0xd6, 0x1f, 0x68, 0xb1, 0xfa, 0x43,
    0x8c, 0xd5, 0x1e, 0x67, 0xb0, 0xf9, 0x42, 0x8b, 0xd4, 0x1d, 0x66, 0xaf, 0xf8, 0x41, 0x8a,
    0xd3, 0x1c, 0x65, 0xae, 0xf7, 0x40, 0x89, 0xd2, 0x1b, 0x64};

/* SHA-256 of all 100 bytes of key (Python's hashlib). */
static const unsigned char key_digest[32] = {
    0x79, 0xaa, 0x5f, 0xcf, 0xa5, 0x5b, 0x40, 0x4c, 0x6d, 0xa0, 0xb6, 0x09, 0xf1, 0x76, 0x34, 0x29,
    0xb1, 0xd0, 0x7e, 0x81, 0xaf, 0xf1, 0xf1, 0xf9, 0x9d, 0xcc, 0xd0, 0xae, 0x0a, 0x83, 0xdf, 0xf7};

/* The first eight SHA-256 round constants. */
static const uint32_t round_constants[8] = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5,
                                            0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5};

static const char *const form_names[FORMS] = {"bytes",      "words",         "ipad bytes",
                                              "ipad words", "ipad schedule", "opad bytes",
                                              "opad words", "opad schedule"};

/* Static, so that making them leaves nothing of them on the stack. */
static unsigned char forms[FORMS][SECRET];

static uint32_t load_be32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* bytes, words and schedule words of secret XOR pad into forms[first...]. */
static void make_forms(const unsigned char *secret, unsigned char pad, int first) {
    unsigned char *bytes = forms[first];
    for (int i = 0; i < SECRET; ++i)
        bytes[i] = secret[i] ^ pad;
    for (int t = 0; t < SECRET / 4; ++t) {
        const uint32_t w = load_be32(bytes + 4 * t);
        const uint32_t kw = w + round_constants[t];
        memcpy(forms[first + 1] + 4 * t, &w, 4);
        if (first > 0) memcpy(forms[first + 2] + 4 * t, &kw, 4);
    }
}

/* Zeroes the stack below the caller's frame, so that nothing older than the
 * run can be found there and every page of it is mapped. */
__attribute__((noinline)) static void clear_below(void) {
    unsigned char area[SPAN];
    volatile unsigned char *v = area;
    for (size_t i = 0; i < SPAN; ++i)
        v[i] = 0;
}

/* One whole computation, as a program makes it. */
__attribute__((noinline)) static int use_key(size_t keylen) {
    hmac_context *ctx = _ruvo_keyedsum_new(key, keylen);
    size_t length;
    if (!ctx) return -1;
    _ruvo_keyedsum_update(ctx, "message", 7);
    if (!_ruvo_keyedsum_finalize(ctx, &length)) length = 0;
    _ruvo_keyedsum_release(ctx);
    return length == 32 ? 0 : -1;
}

/* The search runs in main itself: a function called for it would lay its own
 * frame over the area searched.  It reads memory that belongs to no object,
 * which the sanitizers would rightly report. */
__attribute__((no_sanitize("address", "undefined"))) int main(int argc, char **argv) {
    volatile unsigned char frame = 0;
    const volatile unsigned char *end = &frame;
    const volatile unsigned char *p;
    const unsigned char *secret;
    size_t keylen;

    if (argc != 2 || (strcmp(argv[1], "32") != 0 && strcmp(argv[1], "100") != 0)) {
        fputs("usage: stack_residue 32|100\n", stderr);
        return 2;
    }
    keylen = strcmp(argv[1], "32") == 0 ? 32 : 100;
    secret = keylen == 32 ? key : key_digest;
    make_forms(secret, 0, 0);
    make_forms(secret, 0x36, 2);
    make_forms(secret, 0x5c, 5);
    /* Making the forms may leave them in registers, and in a lazily bound
     * run the dynamic linker would save them on the stack at the library's
     * first call into the C library, as if the library had left them. */
    keyedsum_clear_registers();
#if STACK_RESIDUE_PORTABLE
    force_portable_compression();
#endif

    clear_below();
    if (use_key(keylen) != 0) {
        fputs("stack_residue: the computation failed\n", stderr);
        return 2;
    }
    for (p = end - SPAN; p + RUN <= end; ++p) {
        for (int form = 0; form < FORMS; ++form) {
            for (int at = 0; at <= SECRET - RUN; ++at) {
                int n = 0;
                while (n < RUN && p[n] == forms[form][at + n])
                    ++n;
                if (n == RUN) {
                    printf("%s %s %d to %d found %ld bytes below main's frame\n",
                           keylen == 32 ? "key" : "key digest", form_names[form], at, at + RUN - 1,
                           (long)(end - p));
                    return 1;
                }
            }
        }
    }
    return 0;
}
