// The output rule for line ends: each newline (10) written as CR LF.
#pragma once

#include <cstddef>

namespace verlix {
// Copies n bytes to out with each newline written as CR LF and returns the
// number of bytes written (at most 2 * n).
std::size_t expand_newlines(const unsigned char* text, std::size_t n, unsigned char* out);
}  // namespace verlix
