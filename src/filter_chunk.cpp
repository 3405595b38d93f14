#include "filter_chunk.h"

#include "text_mode.h"
#include "verlix.h"

namespace {
// The program's own path: the library's public interface, as any caller
// would use it.
std::size_t through_library(translation_state& state, const unsigned char* in, std::size_t n,
                            unsigned char* out, newline_rule newlines) {
    verlix_state words{state.before_last, state.last};
    const std::size_t written =
        verlix_translate(&words, in, n, out, newlines == newline_rule::crlf ? VERLIX_CRLF : 0);
    state = {words.before_last, words.last};
    return written;
}
}  // namespace

std::size_t filter_chunk(filter_state& state, unsigned char* input, std::size_t n,
                         unsigned char* out) {
    return filter_chunk_with(through_library, state, input, n, out);
}

std::size_t filter_chunk_with(translate_fn translate, filter_state& state,
                              unsigned char* input, std::size_t n, unsigned char* out) {
    if (state.input_ended) return 0;
    n = apply_input_rules(input, n, state.input_ended);
    return translate(state.words, input, n, out, newline_rule::crlf);
}
