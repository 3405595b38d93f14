// What a processor reports of the instructions the kernels need, and what
// its operating system keeps of their registers: read once from the
// processor, then judged by a plain function of it (choose_translation.cpp),
// which the tests call on made-up processors too.
#pragma once

#include <cstdint>

namespace verlix {
// x86's CPUID bits and XCR0; elsewhere no path needs any, and all are 0.
struct cpu_features {
    bool sse2 = false, popcnt = false, avx2 = false, bmi1 = false, bmi2 = false;
    bool avx512f = false, avx512bw = false, avx512vbmi = false, avx512vbmi2 = false;
    // The register states the system saves across a switch of threads (0
    // where the system does not say, through OSXSAVE).
    std::uint64_t xcr0 = 0;
};

// This processor's, read from it.
cpu_features read_cpu_features();
}  // namespace verlix
