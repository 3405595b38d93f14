#include <atomic>

#include "kernels.h"

namespace verlix {
namespace {
bool always() { return true; }

#ifdef VERLIX_X86_64
bool has_avx2() {
    __builtin_cpu_init();  // may be called before the runtime's own initialisers
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif
}  // namespace

const translation_path translation_paths[] = {
    {"reference", translate_reference, always},
#ifdef VERLIX_X86_64
    {"sse2", translate_sse2, always},
    {"avx2", translate_avx2, has_avx2},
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
