// The library's interface from C++: the stated size bounds hold for the
// worst inputs and give SIZE_MAX where they do not fit in size_t, pieces
// join seamlessly, and the library leaves carriage returns and Ctrl-Z
// alone (those rules are the program's).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "verlix.h"

namespace {
std::string translate(const std::string& text, unsigned flags, std::size_t piece) {
    verlix_state state;
    verlix_init(&state);
    std::string out;
    std::vector<unsigned char> buf(VERLIX_BUFFER_SIZE(piece));
    for (std::size_t done = 0; done < text.size(); done += piece) {
        const std::size_t take = std::min(piece, text.size() - done);
        const std::size_t n = verlix_translate(&state, text.data() + done, take, buf.data(), flags);
        EXPECT_LE(n, flags ? VERLIX_MAX_OUTPUT_CRLF(take) : VERLIX_MAX_OUTPUT(take));
        out.append(buf.begin(), buf.begin() + static_cast<long>(n));
    }
    return out;
}

TEST(Library, WorstCaseOutputMeetsTheStatedBound) {
    std::string dense;
    for (int i = 0; i < 3000; ++i) dense += "nd\n";
    EXPECT_EQ(translate(dense, VERLIX_CRLF, dense.size()).size(),
              VERLIX_MAX_OUTPUT_CRLF(dense.size()) - 2);
    EXPECT_EQ(translate(dense, 0, dense.size()).size(), VERLIX_MAX_OUTPUT(dense.size()));
    // A piece that starts with the boundary of a word begun before.
    EXPECT_EQ(translate("nd\n", VERLIX_CRLF, 2), "ndee\r\n");
}

// The sizes worked out in integers twice as wide as size_t, where none
// overflows, and brought back to size_t as SIZE_MAX where too big.
#if SIZE_MAX <= UINT32_MAX
using wide = std::uint64_t;
#else
__extension__ typedef unsigned __int128 wide;
#endif
struct sizes {
    std::size_t max_output, max_output_crlf, buffer;
};
std::size_t saturated(wide size) {
    return size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(size);
}
sizes true_sizes(std::size_t n) {
    const wide w = n;
    return {saturated(w + 2 * ((w + 2) / 3)), saturated(2 * w + 2), saturated(2 * w + 2 + 64)};
}

TEST(Library, SizesAreExactOrSizeMaxWhereTheyDoNotFit) {
    // Small sizes, as they have always been.
    const struct {
        std::size_t n;
        sizes expected;
    } small[] = {{0, {0, 2, 66}}, {1, {3, 4, 68}},  {2, {4, 6, 70}},
                 {3, {5, 8, 72}}, {4, {8, 10, 74}}, {4096, {6828, 8194, 8258}}};
    for (const auto& c : small) {
        EXPECT_EQ(VERLIX_MAX_OUTPUT(c.n), c.expected.max_output) << c.n;
        EXPECT_EQ(VERLIX_MAX_OUTPUT_CRLF(c.n), c.expected.max_output_crlf) << c.n;
        EXPECT_EQ(VERLIX_BUFFER_SIZE(c.n), c.expected.buffer) << c.n;
    }
    // Half the range: the buffer is SIZE_MAX on every word size, while the
    // most output, five thirds of it, still fits. Where size_t has 32 bits
    // the buffer for 2 GiB and the most output of 3e9 bytes do not fit
    // (once they wrapped to 66 and 705032704); with 64 bits they do.
    const bool bits32 = sizeof(std::size_t) <= 4;
    EXPECT_EQ(VERLIX_BUFFER_SIZE(SIZE_MAX / 2 + 1), SIZE_MAX);
    EXPECT_EQ(VERLIX_MAX_OUTPUT(SIZE_MAX / 2 + 1),
              bits32 ? std::size_t{3579139414u} : std::size_t(15372286728091293014u));
    EXPECT_EQ(VERLIX_BUFFER_SIZE(0x80000000u), bits32 ? SIZE_MAX : std::size_t(4294967362u));
    EXPECT_EQ(VERLIX_MAX_OUTPUT(3000000000u), bits32 ? SIZE_MAX : std::size_t(5000000000u));
    // Around each place where a size stops fitting, and at the top.
    const std::size_t largest_input = (SIZE_MAX - 66) / 2;
    const std::size_t edges[] = {0x80000000u,  3000000000u,      largest_input,
                                 SIZE_MAX / 2, SIZE_MAX / 5 * 3, SIZE_MAX - 4};
    for (const std::size_t edge : edges) {
        for (std::size_t n = edge - 4; n != edge + 5; ++n) {
            const sizes expected = true_sizes(n);
            EXPECT_EQ(VERLIX_MAX_OUTPUT(n), expected.max_output) << n;
            EXPECT_EQ(VERLIX_MAX_OUTPUT_CRLF(n), expected.max_output_crlf) << n;
            EXPECT_EQ(VERLIX_BUFFER_SIZE(n), expected.buffer) << n;
        }
    }
    EXPECT_LT(VERLIX_BUFFER_SIZE(largest_input), SIZE_MAX);
    EXPECT_EQ(VERLIX_BUFFER_SIZE(largest_input + 1), SIZE_MAX);
}

TEST(Library, PiecesOfAnySizeGiveTheWholeResult) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "The world, the BAND and the hand.\nrock roll\t";
    const std::string whole = translate(text, 0, text.size());
    for (const std::size_t piece : {1, 2, 3, 31, 32, 33, 64, 65, 1000})
        EXPECT_EQ(translate(text, 0, piece), whole) << "pieces of " << piece;
}

TEST(Library, LeavesCarriageReturnsAndCtrlZAlone) {
    EXPECT_EQ(translate("ha\rnd \x1a rl\n", 0, 100), "ha\rndee \x1a lree\n");
    EXPECT_EQ(translate("ha\rnd \x1a rl\n", VERLIX_CRLF, 100), "ha\rndee \x1a lree\r\n");
}

TEST(Library, NoBytePastTheStatedBufferIsTouched) {
    const std::string text(1000, 'l');
    std::vector<unsigned char> buf(VERLIX_BUFFER_SIZE(1000) + 16, 0xAA);
    verlix_state state;
    verlix_init(&state);
    const std::size_t n = verlix_translate(&state, text.data(), text.size(), buf.data(), 0);
    EXPECT_EQ(n, 1000u);
    for (std::size_t k = VERLIX_BUFFER_SIZE(1000); k < buf.size(); ++k) EXPECT_EQ(buf[k], 0xAA);
}
}  // namespace
