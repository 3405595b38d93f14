// The program's one line on a failure, "verlix: cannot ...: reason", ending
// in CR LF as all output does and cut to fit its room. The command in Node
// writes the same line, through the WebAssembly build.
#pragma once

#include <cstddef>

inline constexpr char cannot_read_input[] = "cannot read standard input: ";
inline constexpr char cannot_write_output[] = "cannot write standard output: ";
// The reason given where standard input is the file standard output writes.
inline constexpr char same_file_reason[] = "input file is output file";

namespace failure_detail {
// Adds text to the message, as far as it fits.
template <std::size_t size>
void append(char (&message)[size], std::size_t& used, const char* text) {
    for (; *text != '\0' && used + 1 < size; ++text) message[used++] = *text;
    message[used] = '\0';
}
}  // namespace failure_detail

// The message for what failed (one of the above, or another "cannot ...: ")
// and the system's reason, zero-terminated.
inline void compose_failure(char (&message)[256], const char* what, const char* reason) {
    std::size_t used = 0;
    failure_detail::append(message, used, "verlix: ");
    failure_detail::append(message, used, what);
    failure_detail::append(message, used, reason);
    if (used > sizeof message - 3) used = sizeof message - 3;
    message[used] = '\0';
    failure_detail::append(message, used, "\r\n");
}
