#include "translation.h"

#if defined(__x86_64__) || defined(_M_X64)
#define VERLIX_X86_64 1
std::size_t translate_sse2(translation_state&, const unsigned char*, std::size_t, unsigned char*,
                           newline_rule);
std::size_t translate_avx2(translation_state&, const unsigned char*, std::size_t, unsigned char*,
                           newline_rule);
#endif

std::size_t available_translations(translation_path* paths) {
    std::size_t count = 0;
    paths[count++] = {"reference", translate_reference};
#ifdef VERLIX_X86_64
    paths[count++] = {"sse2", translate_sse2};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
        paths[count++] = {"avx2", translate_avx2};
#endif
    return count;
}

namespace {
translation_path pick_fastest() {
#ifdef VERLIX_X86_64
    __builtin_cpu_init();  // may run before the runtime's own initialisers
#endif
    translation_path paths[4];
    const std::size_t count = available_translations(paths);
    return paths[count - 1];
}

// Chosen once, as the program starts. A namespace-scope constant needs no
// guard at run time, unlike a function-local static.
const translation_path chosen = pick_fastest();
}  // namespace

translate_fn chosen_translation() { return chosen.translate; }

const char* chosen_translation_name() { return chosen.name; }
