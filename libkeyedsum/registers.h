/* registers.h - zeroing the registers that may hold key bytes.  Plain C, so
 * that the tests' C harnesses can clear their own registers the same way. */
#ifndef KEYEDSUM_REGISTERS_H
#define KEYEDSUM_REGISTERS_H

/* Zeroes the registers a call may leave anything in (on x86-64 the vector
 * registers xmm0-xmm15 and the general ones a call need not preserve), so
 * that key bytes left there by a copy or an XOR do not reach memory when the
 * next call saves them: the dynamic linker, resolving a program's first call
 * to a C library function, stores the whole vector state on the stack.  On
 * other processors it does nothing yet.  The compiler keeps nothing in these
 * registers across it, and it is not removed. */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
static inline __attribute__((always_inline)) void keyedsum_clear_registers(void) {
    __asm__ volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\t"
                     "pxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
                     "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                     "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
                     "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\t"
                     "pxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                     "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\t"
                     "pxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15\n\t"
                     "xorl %%eax, %%eax\n\txorl %%ecx, %%ecx\n\t"
                     "xorl %%edx, %%edx\n\txorl %%esi, %%esi\n\t"
                     "xorl %%edi, %%edi\n\txorl %%r8d, %%r8d\n\t"
                     "xorl %%r9d, %%r9d\n\txorl %%r10d, %%r10d\n\t"
                     "xorl %%r11d, %%r11d"
                     :
                     :
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                       "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "rax", "rcx",
                       "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "cc", "memory");
}
#else
static inline void keyedsum_clear_registers(void) {}
#endif

#endif /* KEYEDSUM_REGISTERS_H */
