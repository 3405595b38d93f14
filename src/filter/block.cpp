#include "block.h"

#include "input_rules.h"

std::size_t drop_carriage_returns_and_translate(block& b) {
    b.size = drop_carriage_returns(b.input, b.size);
    verlix_state state = b.before;
    return verlix_translate(&state, b.input, b.size, output_of(b), VERLIX_CRLF);
}
