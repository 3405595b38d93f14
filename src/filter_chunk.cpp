#include "filter_chunk.h"

#include "text_mode.h"

std::size_t filter_chunk(filter_state& state, unsigned char* input, std::size_t n,
                         unsigned char* out, translate_fn translate) {
    if (state.input_ended) return 0;
    n = apply_input_rules(input, n, state.input_ended);
    return translate(state.words, input, n, out);
}
