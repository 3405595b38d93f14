// Sizes for the driver under test: a block this small, and odd, puts block
// ends everywhere in a short text, and lets the workers start on one.
#pragma once

#include <cstddef>

namespace platform {
inline constexpr std::size_t block_size = 97;
inline constexpr int most_workers = 3;
}  // namespace platform
