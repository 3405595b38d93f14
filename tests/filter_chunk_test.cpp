// The text-mode rules and the whole per-piece translation, and that the
// output never depends on how the input is cut into reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_chunk.h"
#include "text_mode.h"

namespace {
using bytes = std::string;

// Feeds the input to filter_chunk in reads of the given sizes (the last one
// repeated) and returns everything written.
bytes filter_in_reads(const bytes& input, const std::vector<std::size_t>& sizes) {
    filter_state state;
    bytes out;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < input.size(); ++i) {
        const std::size_t size = sizes[i < sizes.size() ? i : sizes.size() - 1];
        const std::size_t take = std::min(size, input.size() - pos);
        std::vector<unsigned char> in(input.begin() + static_cast<long>(pos),
                                      input.begin() + static_cast<long>(pos + take));
        std::vector<unsigned char> buf(max_filtered_size(take));
        const std::size_t n = filter_chunk(state, in.data(), take, buf.data());
        out.append(buf.begin(), buf.begin() + static_cast<long>(n));
        pos += take;
    }
    return out;
}

bytes filter_whole(const bytes& input) { return filter_in_reads(input, {input.size() + 1}); }

struct example {
    bytes input;
    bytes expected;
};

// Test names and failure messages show the input, escaped.
void PrintTo(const example& e, std::ostream* os) { *os << testing::PrintToString(e.input); }

class TextMode : public testing::TestWithParam<example> {};

TEST_P(TextMode, WholeInput) {
    EXPECT_EQ(filter_whole(GetParam().input), GetParam().expected);
}

// Every cut into two reads, and reads of a single byte, give the same bytes.
TEST_P(TextMode, AnyCutIntoReads) {
    const bytes& input = GetParam().input;
    for (std::size_t cut = 0; cut <= input.size(); ++cut)
        ASSERT_EQ(filter_in_reads(input, {cut, input.size()}), GetParam().expected)
            << "cut at " << cut;
    EXPECT_EQ(filter_in_reads(input, {1}), GetParam().expected);
    EXPECT_EQ(filter_in_reads(input, {2, 3, 1, 5}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, TextMode, testing::Values(
    example{"", ""},
    example{"hand\n", "handee\r\n"},
    example{"hand", "hand"},
    example{"hello world\r\nPull the rolling rock around\r\n",
            "herro wolrdee\r\nPurree the lorring lockee aloundee\r\n"},
    example{"ha\rnd ", "handee "},            // CR vanishes inside a word too
    example{"one\rtwo\r", "onetwo"},          // CR-only line ends join lines
    example{"\r\r\n", "\r\n"},
    example{"abc\x1a" "def\n", "abc"},        // Ctrl-Z ends the input for good
    example{"\x1a" "hand\n", ""},
    example{"hand\n\x1a" "more\n", "handee\r\n"},
    example{"ban\x1a", "ban"},                // no boundary: no suffix
    example{bytes("ban\0d more\nnext line\n", 21),
            bytes("ban\0d mole\r\nnext rine\r\n", 23)},
    example{bytes("nd\0", 3), bytes("ndee\0", 5)},
    example{"CR\rLF\nwo\rrld\rs \x1a\r\n", "CLRFEE\r\nwolrds "}));

TEST(TextMode, InputRulesInPlace) {
    unsigned char text[] = "a\rb\r\rc\x1a" "d\re";
    bool ended = false;
    const std::size_t n = apply_input_rules(text, sizeof text - 1, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(bytes(text, text + n), "abc");
}

TEST(TextMode, NothingAfterCtrlZ) {
    filter_state state;
    unsigned char first[] = "go\x1a";
    unsigned char out[16];
    EXPECT_EQ(filter_chunk(state, first, 3, out), 2u);
    EXPECT_TRUE(state.input_ended);
    unsigned char later[] = "more\n";
    EXPECT_EQ(filter_chunk(state, later, 5, out), 0u);
}

TEST(TextMode, NewlinesBecomeCrLfAndNothingElseChanges) {
    bytes all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::vector<unsigned char> out(512);
    const std::size_t n = expand_newlines(
        reinterpret_cast<const unsigned char*>(all.data()), all.size(), out.data());
    bytes expected = all;
    expected.insert(10, 1, '\r');
    EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<long>(n)), expected);
}

// Long lines translate as if read whole, however long.
TEST(LongLines, ThreeHundredBands) {
    bytes in, expected;
    for (int i = 0; i < 300; ++i) {
        in += "band ";
        expected += "bandee ";
    }
    in += "\n";
    expected += "\r\n";
    EXPECT_EQ(filter_whole(in), expected);
    EXPECT_EQ(filter_in_reads(in, {999}), expected);
    EXPECT_EQ(filter_in_reads(in, {1000}), expected);
}

TEST(LongLines, EndingAcrossTheOldPieceLimit) {
    EXPECT_EQ(filter_in_reads(bytes(997, 'a') + "nd\n", {999}),
              bytes(997, 'a') + "ndee\r\n");
    EXPECT_EQ(filter_in_reads(bytes(996, 'a') + "nd\n", {999}),
              bytes(996, 'a') + "ndee\r\n");
}

TEST(LongLines, WiderThanTheWorkingBuffer) {
    // Several times the size of any internal buffer, in uneven reads.
    bytes in, expected;
    for (int i = 0; i < 40000; ++i) {
        in += "roll ";
        expected += "lorree ";
    }
    in += "\n";
    expected += "\r\n";
    EXPECT_EQ(filter_whole(in), expected);
    EXPECT_EQ(filter_in_reads(in, {70001, 12345}), expected);
}

// The worst case for output size: each boundary brings a suffix and a CR.
TEST(TextMode, OutputStaysWithinItsBound) {
    bytes in;
    for (int i = 0; i < 1000; ++i) in += "nd\n";
    const bytes out = filter_whole(in);
    EXPECT_EQ(out.size(), 6000u);
    EXPECT_LE(out.size(), max_filtered_size(in.size()));
    // A read that starts with the boundary of a word begun earlier.
    EXPECT_EQ(filter_in_reads("nd\n", {2, 1}), "ndee\r\n");
    EXPECT_LE(4u, max_filtered_size(1));
}

}  // namespace
