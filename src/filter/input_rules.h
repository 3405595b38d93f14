// The text-mode rules of standard input, applied by the program itself so
// that they hold on every system: every carriage return (13) is removed
// wherever it stands, and the first Ctrl-Z (26) ends the input for good.
// (The output rule, each newline written as CR LF, is the library's
// VERLIX_CRLF.)
#pragma once

#include <cstddef>

#include "verlix.h"

inline constexpr unsigned char carriage_return = 13;
inline constexpr unsigned char end_of_file_mark = 26;  // Ctrl-Z

// The library's flags for a translation: CR LF out when asked for, and
// always under the program's rules, whose output ends its lines so.
inline constexpr unsigned translation_flags(bool crlf, bool program_rules) {
    return crlf || program_rules ? VERLIX_CRLF : 0u;
}

// Applies the input rules to n bytes in place and returns how many remain.
// Sets ended when a Ctrl-Z was found: the bytes from it on are dropped.
std::size_t apply_input_rules(unsigned char* text, std::size_t n, bool& ended);

// The two rules apart, for a reader that must know at once where the input
// ends but can leave the carriage returns for later: the first returns how
// many of the n bytes come before a Ctrl-Z (setting ended where there is
// one), the second drops the carriage returns in place and returns how
// many bytes remain.
std::size_t cut_at_end_of_file_mark(const unsigned char* text, std::size_t n, bool& ended);
std::size_t drop_carriage_returns(unsigned char* text, std::size_t n);
