// The word endings that take a suffix, and what counts as a letter.
#pragma once

#include <cstdint>

namespace verlix {
// An ending is the last two characters written before a word boundary,
// the earlier one first. Listed in lower case; the upper-case form of each
// (ND, NK, ...) takes "EE" instead of "ee". Mixed case never matches.
inline constexpr char ending_pairs[18][3] = {
    "nd", "nk", "nt", "ll", "st", "th", "gh", "rl", "rt",
    "ht", "ck", "sh", "ff", "mp", "lf", "ld", "rk", "wn",
};

// Only the ASCII letters are letters; every other byte value, 0x80-0xFF
// included, is a word boundary.
constexpr bool is_ascii_letter(unsigned char b) {
    return static_cast<unsigned char>((b | 0x20) - 'a') < 26;
}

namespace ending_detail {
// For each lower-case first letter, a bit per lower-case second letter that
// completes an ending with it. Built from ending_pairs so the list stays the
// single source of truth.
struct follower_table {
    std::uint32_t followers[26] = {};
    constexpr follower_table() {
        for (const auto& e : ending_pairs)
            followers[e[0] - 'a'] |= std::uint32_t{1} << (e[1] - 'a');
    }
};
inline constexpr follower_table table{};
}  // namespace ending_detail

// The suffix letter due after the pair (before_last, last): 'e' for a
// lower-case ending, 'E' for an upper-case one, 0 for no ending.
constexpr char ending_suffix(unsigned char before_last, unsigned char last) {
    if (!is_ascii_letter(before_last) || !is_ascii_letter(last)) return 0;
    if ((before_last ^ last) & 0x20) return 0;  // letters of different case
    const unsigned first = (before_last | 0x20u) - 'a';
    const unsigned second = (last | 0x20u) - 'a';
    if (!((ending_detail::table.followers[first] >> second) & 1u)) return 0;
    return (last & 0x20) ? 'e' : 'E';
}
}  // namespace verlix
