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

void filter_into(filter_state& state, unsigned char* input, std::size_t n, output_pieces& out,
                 unsigned share) {
    if (state.input_ended) return;
    n = apply_input_rules(input, n, state.input_ended);
    unsigned char* const first = out.free_space();
    const std::size_t cut = n * share / share_parts;
    if (cut < 2 || cut >= n) {
        out.add(first, through_library(state.words, input, n, first, newline_rule::crlf));
        return;
    }
    // The translation looks back two characters, never more, so the rest
    // can start from the two characters before it, and what follows it
    // from its own last two.
    const translation_state rest_state{input[cut - 2], input[cut - 1]};
    out.add(first, through_library(state.words, input, cut, first, newline_rule::crlf));
    // Right after the first part, so the buffer is used from its start on
    // wherever the cut falls, and no more of it is touched than needed.
    out.add_pending(out.free_space(), max_filtered_size(n - cut), input + cut, n - cut,
                    rest_state);
    state.words = {input[n - 2], input[n - 1]};
}

void share_pending(output_pieces& out, unsigned share) {
    output_piece* const piece = out.last();
    if (piece == nullptr || piece->source == nullptr) return;
    const std::size_t n = piece->source_size;
    const std::size_t cut = n * share / share_parts;
    if (cut >= n) {
        translate_pending(*piece);
        return;
    }
    if (cut < 2) return;
    const output_piece rest{nullptr, 0, piece->source + cut, n - cut,
                            {piece->source[cut - 2], piece->source[cut - 1]}};
    piece->source_size = cut;
    translate_pending(*piece);
    out.add_pending(piece->data + piece->size, max_filtered_size(rest.source_size),
                    rest.source, rest.source_size, rest.state);
}

void translate_pending(output_piece& piece) {
    if (piece.source == nullptr) return;
    translation_state words = piece.state;
    piece.size =
        through_library(words, piece.source, piece.source_size, piece.data, newline_rule::crlf);
    piece.source = nullptr;
}
