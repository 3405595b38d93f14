#include "filter_chunk.h"

#include "text_mode.h"
#include "verlix.h"

std::size_t filter_chunk(filter_state& state, unsigned char* input, std::size_t n,
                         unsigned char* out) {
    if (state.input_ended) return 0;
    n = apply_input_rules(input, n, state.input_ended);
    verlix_state words{state.words.before_last, state.words.last};
    const std::size_t written = verlix_translate(&words, input, n, out, VERLIX_CRLF);
    state.words = {words.before_last, words.last};
    return written;
}

std::size_t filter_chunk_with(translate_fn translate, filter_state& state,
                              unsigned char* input, std::size_t n, unsigned char* out) {
    if (state.input_ended) return 0;
    n = apply_input_rules(input, n, state.input_ended);
    return translate(state.words, input, n, out, newline_rule::crlf);
}
