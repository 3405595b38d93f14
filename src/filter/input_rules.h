// The text-mode rules of standard input, applied by the program itself so
// that they hold on every system: every carriage return (13) is removed
// wherever it stands, and the first Ctrl-Z (26) ends the input for good.
// (The output rule, each newline written as CR LF, is the library's
// VERLIX_CRLF.)
#pragma once

#include <cstddef>

inline constexpr unsigned char carriage_return = 13;
inline constexpr unsigned char end_of_file_mark = 26;  // Ctrl-Z

// Applies the input rules to n bytes in place and returns how many remain.
// Sets ended when a Ctrl-Z was found: the bytes from it on are dropped.
std::size_t apply_input_rules(unsigned char* text, std::size_t n, bool& ended);
