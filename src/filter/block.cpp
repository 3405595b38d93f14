/*
 * Sizes a write to end on the alignment, and turns a block's raw input into its output.
 */
#include "block.h"

#include "input_rules.h"

std::size_t bytes_past_alignment(std::size_t written, std::size_t n) {
    if constexpr (platform::write_alignment == 0) {
        return 0;
    } else {
        const std::size_t past = (written + n) % platform::write_alignment;
        // With alignment 4096 and nothing written, n = 5000 holds back 904; n = 100 holds back
        // none, since no multiple is reached.
        return past < n ? past : 0;
    }
}

std::size_t drop_carriage_returns_and_translate(block& b) {
    b.size = drop_carriage_returns(b.input, b.size);
    // A copy, so that b.before stays as read_block set it.
    verlix_state state = b.before;
    return verlix_translate(&state, b.input, b.size, output_of(b), VERLIX_CRLF);
}
