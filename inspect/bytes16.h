// Sixteen bytes as one vector (GCC and Clang vector extensions; SSE2 on
// x86-64), for the loops that look at many bytes at once: counting line
// feeds, finding where a token ends.
#ifndef TARNWICK_INSPECT_BYTES16_H
#define TARNWICK_INSPECT_BYTES16_H

#include <cstring>

typedef unsigned char bytes16 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline bytes16 splat(unsigned char c) {
    return bytes16{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c};
}

// From any address: memcpy, which compiles to one unaligned load.
[[gnu::always_inline]] inline bytes16 load16(const unsigned char *p) {
    bytes16 v;
    memcpy(&v, p, 16);
    return v;
}

#endif
