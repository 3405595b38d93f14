// The library's C interface over the kernels.
#include "verlix.h"

#include "kernels.h"

extern "C" void verlix_init(verlix_state* state) {
    state->before_last = 0;
    state->last = 0;
}

extern "C" size_t verlix_translate(verlix_state* state, const void* in, size_t n, void* out,
                                   unsigned flags) {
    if (n == 0) return 0;
    return verlix::chosen_translation().translate(*state, static_cast<const unsigned char*>(in),
                                                  n, static_cast<unsigned char*>(out),
                                                  (flags & VERLIX_CRLF) != 0);
}

extern "C" const char* verlix_implementation(void) { return verlix::chosen_translation().name; }

extern "C" const char* verlix_version(void) { return VERLIX_VERSION; }
