// The text-mode rules of the standard streams, applied by the program
// itself so that they hold on every system.
//
// Input:  every carriage return (13) is removed wherever it stands; the
//         first Ctrl-Z (26) ends the input for good.
// Output: every newline (10) is written as CR LF; nothing else changes.
#pragma once

#include <cstddef>

#include "newline_rule.h"  // the output rule

inline constexpr unsigned char carriage_return = 13;
inline constexpr unsigned char end_of_file_mark = 26;  // Ctrl-Z

// Applies the input rules to n bytes in place and returns how many remain.
// Sets ended when a Ctrl-Z was found: the bytes from it on are dropped.
std::size_t apply_input_rules(unsigned char* text, std::size_t n, bool& ended);

