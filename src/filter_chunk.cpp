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

// Adds text[cut, n) to out as a pending piece placed at `at`. The
// translation looks back two characters, never more, so the piece can
// start from the two characters before it and give the same bytes as the
// text translated in one go.
void leave_pending(output_pieces& out, unsigned char* at, const unsigned char* text,
                   std::size_t cut, std::size_t n) {
    out.add_pending(at, max_filtered_size(n - cut), text + cut, n - cut,
                    {text[cut - 2], text[cut - 1]});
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
    out.add(first, through_library(state.words, input, cut, first, newline_rule::crlf));
    // Right after the first part, so the buffer is used from its start on
    // wherever the cut falls, and no more of it is touched than needed.
    leave_pending(out, out.free_space(), input, cut, n);
    // What follows starts from the read's own last two characters.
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
    const unsigned char* const text = piece->source;
    piece->source_size = cut;
    translate_pending(*piece);
    leave_pending(out, piece->data + piece->size, text, cut, n);
}

void translate_pending(output_piece& piece) {
    if (piece.source == nullptr) return;
    translation_state words = piece.state;
    piece.size =
        through_library(words, piece.source, piece.source_size, piece.data, newline_rule::crlf);
    piece.source = nullptr;
}
