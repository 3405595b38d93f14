#include <atomic>
#include <cstdint>

#include "cpu_features.h"
#include "kernels.h"

namespace verlix {
namespace {
bool always(const cpu_features&) { return true; }

#ifdef VERLIX_X86
// The register states the system must save across a switch of threads for
// the instructions not to fault, whatever the processor has (XCR0): the
// SSE and AVX state for AVX2; with AVX-512 also the mask registers and
// both halves of the ZMM state.
constexpr std::uint64_t sse_avx_state = 0x02 | 0x04;
constexpr std::uint64_t avx512_state = sse_avx_state | 0x20 | 0x40 | 0x80;

bool keeps(const cpu_features& f, std::uint64_t state) { return (f.xcr0 & state) == state; }

// Always so on x86-64; a 32-bit processor may lack it.
bool runs_sse2(const cpu_features& f) { return f.sse2; }

bool runs_avx2(const cpu_features& f) {
    return f.avx2 && f.bmi1 && f.bmi2 && f.popcnt && keeps(f, sse_avx_state);
}
#endif

#ifdef VERLIX_X86_64
bool runs_avx512(const cpu_features& f) {
    return runs_avx2(f) && f.avx512f && f.avx512bw && f.avx512vbmi && f.avx512vbmi2 &&
           keeps(f, avx512_state);
}
#endif
}  // namespace

const translation_path translation_paths[] = {
    {"reference", translate_reference, always},
#ifdef VERLIX_X86
    {"sse2", translate_sse2, runs_sse2},
    {"avx2", translate_avx2, runs_avx2},
#endif
#ifdef VERLIX_X86_64
    {"avx512", translate_avx512, runs_avx512},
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

const translation_path& best_translation(const cpu_features& features) {
    const translation_path* best = &translation_paths[0];
    for (const translation_path& p : translation_paths)
        if (p.runs_on(features)) best = &p;
    return *best;
}

const translation_path& chosen_translation() {
    // Threads that get here at once all make the same choice, so a plain
    // atomic pointer is enough: no lock, no initialiser that callers from
    // other initialisers could find not yet run.
    static std::atomic<const translation_path*> chosen{nullptr};
    const translation_path* path = chosen.load(std::memory_order_acquire);
    if (path == nullptr) {
        path = &best_translation(read_cpu_features());
        chosen.store(path, std::memory_order_release);
    }
    return *path;
}
}  // namespace verlix
