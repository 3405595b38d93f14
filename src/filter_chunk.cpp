#include "filter_chunk.h"

#include "swap_letters.h"
#include "text_mode.h"

namespace {
// The text after the suffix pass, before newlines are expanded. This is the
// reference path: a piece is translated step by step, through this buffer.
constexpr std::size_t piece_size = 16 * 1024;
unsigned char output_line[max_suffixed_size(piece_size)];
}  // namespace

std::size_t filter_chunk(filter_state& state, unsigned char* input,
                         std::size_t n, unsigned char* out) {
    if (state.input_ended) return 0;
    n = apply_input_rules(input, n, state.input_ended);
    unsigned char* o = out;
    for (std::size_t done = 0; done < n;) {
        const std::size_t take = n - done < piece_size ? n - done : piece_size;
        const std::size_t len =
            build_output_line(state.words, input + done, take, output_line);
        swap_letters(output_line, len);
        o += expand_newlines(output_line, len, o);
        done += take;
    }
    return static_cast<std::size_t>(o - out);
}
