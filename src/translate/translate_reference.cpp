#include <cstring>

#include "build_output_line.h"
#include "kernels.h"
#include "newline_rule.h"
#include "swap_letters.h"

namespace verlix {
namespace {
// The text is taken in pieces of this size, so the text after the suffix
// pass fits on the stack: each caller, each thread, has its own.
constexpr std::size_t piece_size = std::size_t{4} * 1024;
}  // namespace

std::size_t translate_reference(verlix_state& state, const unsigned char* in, std::size_t n,
                                unsigned char* out, bool crlf) {
    unsigned char suffixed[VERLIX_MAX_OUTPUT(piece_size)];
    unsigned char* o = out;
    for (std::size_t done = 0; done < n;) {
        const std::size_t take = n - done < piece_size ? n - done : piece_size;
        const std::size_t len = build_output_line(state, in + done, take, suffixed);
        swap_letters(suffixed, len);
        if (crlf) {
            o += expand_newlines(suffixed, len, o);
        } else {
            std::memcpy(o, suffixed, len);
            o += len;
        }
        done += take;
    }
    return static_cast<std::size_t>(o - out);
}
}  // namespace verlix
