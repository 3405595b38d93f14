#include "block.h"

std::size_t translate(block& b) {
    verlix_state state = b.before;
    return verlix_translate(&state, b.input, b.size, b.output, VERLIX_CRLF);
}
