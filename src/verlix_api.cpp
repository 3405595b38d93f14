// The library's C interface over the translation paths.
#include "verlix.h"

#include "translation.h"

static_assert(VERLIX_BUFFER_SIZE(1000) >= max_translated_size(1000),
              "the public buffer size must cover what the paths may write");

extern "C" void verlix_init(verlix_state* state) {
    state->before_last = 0;
    state->last = 0;
}

extern "C" size_t verlix_translate(verlix_state* state, const void* in, size_t n, void* out,
                                   unsigned flags) {
    if (n == 0) return 0;
    translation_state words{state->before_last, state->last};
    const std::size_t written =
        chosen_translation()(words, static_cast<const unsigned char*>(in), n,
                             static_cast<unsigned char*>(out),
                             (flags & VERLIX_CRLF) ? newline_rule::crlf : newline_rule::keep);
    state->before_last = words.before_last;
    state->last = words.last;
    return written;
}

extern "C" const char* verlix_implementation(void) { return chosen_translation_name(); }
