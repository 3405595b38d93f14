// Reading standard input into blocks, with the input rules applied: by the
// main thread alone, or by the workers, each in its reading turn.
#pragma once

#include <cstddef>

#include "block.h"

// Where the reading of standard input stands, passed from block to block.
struct reading {
    verlix_state last_two;   // the two characters before the next block
    std::size_t total_read;  // bytes read so far, before the input rules
    bool ended;              // the end was read, or a Ctrl-Z: nothing more is read
    int error;               // 0, or the error number of the read that failed
};

inline constexpr reading reading_at_start = {{0, 0}, 0, false, 0};

// Whether there may be more to read.
inline bool more_to_read(const reading& r) { return !r.ended && r.error == 0; }

// Fills b with the next input, up to a Ctrl-Z, until it is full, the input
// ends or fails, or there is a reason to write what it holds now
// (output_is_character_device is one). The block may come back empty. Its
// carriage returns are left for translate to drop: the reading turns go
// one after another, and a scan less in each shortens them all.
void read_block(block& b, reading& r, bool output_is_character_device);
