// The endings as 16-entry lookup tables, for the vector versions to check a
// pair of letters in every byte lane at once. Built from ending_pairs.
#pragma once

#include "ending_pairs.h"

namespace verlix::ending_tables {
// Each distinct second letter of an ending gets one bit.
struct second_letter_bits {
    char letters[8] = {};
    int count = 0;
    constexpr second_letter_bits() {
        for (const auto& e : ending_pairs) {
            bool seen = false;
            for (int i = 0; i < count; ++i) seen = seen || letters[i] == e[1];
            if (!seen) letters[count++] = e[1];
        }
    }
    constexpr unsigned char bit(char letter) const {
        for (int i = 0; i < count; ++i)
            if (letters[i] == letter) return static_cast<unsigned char>(1u << i);
        return 0;
    }
};
inline constexpr second_letter_bits seconds{};
static_assert(seconds.count <= 8, "the second letters must fit the bits of a byte");

// second(c) = low[c & 15] & high[c >> 4]: the bit of c when c, in either
// case, is the second letter of an ending, else 0. The high nibble tells
// a-o (4, 6) from p-z (5, 7); each letter's bit is its own, so the two
// halves never mix.
struct second_letter_tables {
    unsigned char low[16] = {};
    unsigned char high[16] = {};
    constexpr second_letter_tables() {
        for (int i = 0; i < seconds.count; ++i) {
            const char c = seconds.letters[i];
            const unsigned char b = seconds.bit(c);
            low[c & 15] |= b;
            high[(c >> 4) & 15] |= b;         // lower case: 6 or 7
            high[((c - 32) >> 4) & 15] |= b;  // upper case: 4 or 5
        }
    }
};
inline constexpr second_letter_tables second{};

// first(x) for a lower-case letter x: the bits of the second letters that
// complete an ending after it. low covers 0x60-0x6F, high 0x70-0x7F.
struct first_letter_tables {
    unsigned char low[16] = {};
    unsigned char high[16] = {};
    constexpr first_letter_tables() {
        for (const auto& e : ending_pairs) {
            unsigned char* half = (e[0] & 0x10) ? high : low;
            half[e[0] & 15] |= seconds.bit(e[1]);
        }
    }
};
inline constexpr first_letter_tables first{};

// The letter exchange as a table: for a byte folded to lower case (| 0x20),
// entry folded - 'k' is what to xor it with: 'l' ^ 'r' for l and r, else 0.
struct exchange_table {
    unsigned char from_k[16] = {};
    constexpr exchange_table() {
        from_k['l' - 'k'] = 'l' ^ 'r';
        from_k['r' - 'k'] = 'l' ^ 'r';
    }
};
inline constexpr exchange_table exchange{};
}  // namespace verlix::ending_tables
