// The suffix pass: copies text and appends "ee" or "EE" at each word
// boundary that follows one of the endings. Text is read in blocks, so a
// piece of any length stands where a line once stood; the state carries the
// look-back from one piece to the next.
#pragma once

#include <cstddef>

#include "verlix.h"

namespace verlix {
// Copies n bytes from input to output with the suffixes added and returns
// the number of bytes written (at most VERLIX_MAX_OUTPUT(n)). The state holds
// the last two characters written, so the result does not depend on how the
// text is cut into pieces; zeros mean "nothing written yet".
std::size_t build_output_line(verlix_state& state, const unsigned char* input, std::size_t n,
                         unsigned char* output);
}  // namespace verlix
