#include "block.h"

int translate_and_write(block& b) {
    verlix_state state = b.before;
    const std::size_t n = verlix_translate(&state, b.input, b.size, b.output, VERLIX_CRLF);
    return platform::write_output(b.output, n);
}
