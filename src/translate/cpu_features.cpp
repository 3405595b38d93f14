#include "cpu_features.h"

#include "kernels.h"

#ifdef VERLIX_X86
#include <cpuid.h>
#endif

namespace verlix {
cpu_features read_cpu_features() {
    cpu_features f;
#ifdef VERLIX_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
    f.sse2 = (edx & bit_SSE2) != 0;
    f.popcnt = (ecx & bit_POPCNT) != 0;
    if (ecx & bit_OSXSAVE) {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        f.xcr0 = (std::uint64_t{high} << 32) | low;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        f.bmi1 = (ebx & bit_BMI) != 0;
        f.avx2 = (ebx & bit_AVX2) != 0;
        f.bmi2 = (ebx & bit_BMI2) != 0;
        f.avx512f = (ebx & bit_AVX512F) != 0;
        f.avx512bw = (ebx & bit_AVX512BW) != 0;
        f.avx512vbmi = (ecx & bit_AVX512VBMI) != 0;
        f.avx512vbmi2 = (ecx & bit_AVX512VBMI2) != 0;
    }
#endif
    return f;
}
}  // namespace verlix
