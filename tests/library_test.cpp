// The library's interface from C++: the stated size bounds hold for the
// worst inputs, pieces join seamlessly, and the library leaves carriage
// returns and Ctrl-Z alone (those rules are the program's).
#include <gtest/gtest.h>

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
