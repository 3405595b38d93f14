// What a vector kernel inserts at a place, told by one byte per lane.
//
// A kernel marks each place with a byte computed in all lanes at once:
// the rounded average of (the letter before the boundary, or its negative,
// where a suffix is due, else 0) and (0xFF at a newline when newlines
// become CR LF, else 0). Every such byte is at least 0x21, and the byte
// alone tells what goes in before the lane's byte ("ee" or "EE" as the
// letter's case, then a CR for a newline); 0 means nothing. The average
// needs one instruction, and either sign of the letter suits a kernel.
#pragma once

#include <cstddef>

namespace verlix::insert_kinds {
// The bytes to insert, as one 32-bit store: only the first `length` of
// them count, and the last is never one of them.
struct insert {
    unsigned char bytes[3];
    unsigned char length;
};
static_assert(sizeof(insert) == 4);

struct insert_table {
    insert kinds[256] = {};
    std::size_t lengths[256] = {};  // the same lengths, to add to a pointer
    bool consistent = true;         // no two places share a kind byte

    constexpr void mark(unsigned kind, unsigned char suffix, bool cr) {
        insert at{};
        if (suffix) {
            at.bytes[at.length++] = suffix;
            at.bytes[at.length++] = suffix;
        }
        if (cr) at.bytes[at.length++] = '\r';
        insert& entry = kinds[kind];
        if (entry.length != 0 &&
            (entry.length != at.length || entry.bytes[0] != at.bytes[0] ||
             entry.bytes[1] != at.bytes[1] || entry.bytes[2] != at.bytes[2]))
            consistent = false;
        if (kind < 0x21) consistent = false;
        entry = at;
        lengths[kind] = at.length;
    }
    constexpr insert_table() {
        mark(0x80, 0, true);  // a newline alone: (0 + 0xFF + 1) / 2
        for (unsigned letter = 'A'; letter <= 'z'; ++letter) {
            if (letter > 'Z' && letter < 'a') continue;
            const unsigned char suffix = letter >= 'a' ? 'e' : 'E';
            const unsigned marked[2] = {letter, 256 - letter};
            for (const unsigned m : marked) {
                mark((m + 1) / 2, suffix, false);
                mark((m + 0xFF + 1) / 2, suffix, true);
            }
        }
    }
};
inline constexpr insert_table table{};
static_assert(table.consistent, "every kind byte must tell one insert");
}  // namespace verlix::insert_kinds
