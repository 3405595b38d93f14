/* The fastest translation path this processor runs, judged from its own
 * report of its instructions (and, for AVX-512, the system's report of the
 * registers it keeps) rather than from the library's table of paths: the
 * one the library must choose. For the tests in C and in C++. */
#ifndef VERLIX_TESTS_BEST_PATH_H
#define VERLIX_TESTS_BEST_PATH_H

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

static inline const char* best_path_for_this_processor(void) {
#if defined(__i386__) || defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    const int avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                     __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#if defined(__i386__)
    /* 32-bit x86: no AVX-512 kernel, and SSE2 is not a given. */
    return avx2 ? "avx2" : __builtin_cpu_supports("sse2") ? "sse2" : "reference";
#else
    /* XCR0: the SSE, AVX, mask and both ZMM states kept by the system. */
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0, xcr0 = 0, xcr0_high = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_OSXSAVE))
        __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
        (xcr0 & 0xE6) == 0xE6)
        return "avx512";
    return avx2 ? "avx2" : "sse2"; /* every x86-64 processor has SSE2 */
#endif
#elif defined(__aarch64__)
    return "neon"; /* every 64-bit ARM processor has it */
#elif defined(__wasm_simd128__)
    return "simd128"; /* this module loads only where the engine has it */
#else
    return "reference";
#endif
}
#endif
