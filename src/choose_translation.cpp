#include "translation.h"

#if defined(__x86_64__) || defined(_M_X64)
#define VERLIX_X86_64 1
std::size_t translate_sse2(translation_state&, const unsigned char*, std::size_t, unsigned char*);
std::size_t translate_avx2(translation_state&, const unsigned char*, std::size_t, unsigned char*);
#endif

std::size_t available_translations(translation_path* paths) {
    std::size_t count = 0;
    paths[count++] = {"reference", translate_reference};
#ifdef VERLIX_X86_64
    paths[count++] = {"sse2", translate_sse2};
    if (__builtin_cpu_supports("avx2")) paths[count++] = {"avx2", translate_avx2};
#endif
    return count;
}

namespace {
translation_path pick_fastest() {
    translation_path paths[4];
    const std::size_t count = available_translations(paths);
    return paths[count - 1];
}
}  // namespace

translate_fn chosen_translation() {
    static const translation_path chosen = pick_fastest();
    return chosen.translate;
}

const char* chosen_translation_name() {
    static const translation_path chosen = pick_fastest();
    return chosen.name;
}
