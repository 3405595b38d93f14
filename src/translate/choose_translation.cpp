#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

#include "kernels.h"

namespace verlix {
namespace {
bool always() { return true; }

#ifdef VERLIX_X86
// Always so on x86-64; a 32-bit processor may lack it.
bool has_sse2() {
    __builtin_cpu_init();  // may be called before the runtime's own initialisers
    return __builtin_cpu_supports("sse2");
}

bool has_avx2() {
    __builtin_cpu_init();  // may be called before the runtime's own initialisers
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

#ifdef VERLIX_X86_64
// Whether the operating system saves the vector, 512-bit and mask
// registers across a switch of threads (XCR0: the SSE and AVX state, the
// mask registers, and both halves of the ZMM state). Without that the
// instructions fault, whatever the processor has.
bool os_keeps_avx512_state() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned needed = 0x02 | 0x04 | 0x20 | 0x40 | 0x80;
    return (low & needed) == needed;
}

bool has_avx512() {
    return has_avx2() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && os_keeps_avx512_state();
}
#endif
}  // namespace

const translation_path translation_paths[] = {
    {"reference", translate_reference, always},
#ifdef VERLIX_X86
    {"sse2", translate_sse2, has_sse2},
    {"avx2", translate_avx2, has_avx2},
#endif
#ifdef VERLIX_X86_64
    {"avx512", translate_avx512, has_avx512},
#endif
#ifdef __wasm_simd128__
    // A module with these instructions loads only where the engine has them.
    {"simd128", translate_simd128, always},
#endif
#ifdef VERLIX_AARCH64
    {"neon", translate_neon, always},
#endif
};
const std::size_t translation_path_count = sizeof translation_paths / sizeof translation_paths[0];

const translation_path& chosen_translation() {
    // Threads that get here at once all make the same choice, so a plain
    // atomic pointer is enough: no lock, no initialiser that callers from
    // other initialisers could find not yet run.
    static std::atomic<const translation_path*> chosen{nullptr};
    const translation_path* path = chosen.load(std::memory_order_acquire);
    if (path == nullptr) {
        path = &translation_paths[0];
        for (const translation_path& p : translation_paths)
            if (p.runs_here()) path = &p;
        chosen.store(path, std::memory_order_release);
    }
    return *path;
}
}  // namespace verlix
