// The suffix pass, the letter exchange, and both together, on whole lines
// and across pieces.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "build_output_line.h"
#include "newline_rule.h"
#include "swap_letters.h"

namespace {
using bytes = std::string;
using verlix::build_output_line;
using verlix::swap_letters;

bytes suffix_pass(const bytes& in) {
    verlix_state state{};
    std::vector<unsigned char> out(VERLIX_MAX_OUTPUT(in.size()));
    const std::size_t n = build_output_line(state, reinterpret_cast<const unsigned char*>(in.data()),
                                       in.size(), out.data());
    return bytes(out.begin(), out.begin() + static_cast<long>(n));
}

bytes exchange(bytes s) {
    swap_letters(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

bytes translate(const bytes& in) { return exchange(suffix_pass(in)); }

struct example {
    bytes input;
    bytes expected;
};

// Test names and failure messages show the input, escaped.
void PrintTo(const example& e, std::ostream* os) { *os << testing::PrintToString(e.input); }

class SuffixPass : public testing::TestWithParam<example> {};

TEST_P(SuffixPass, AddsSuffixAfterEndings) {
    EXPECT_EQ(suffix_pass(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, SuffixPass, testing::Values(
    example{"hand\n", "handee\n"},
    example{"AND\n", "ANDEE\n"},
    example{"And\n", "Andee\n"},
    example{"haND \n", "haNDEE \n"},
    example{"aNd\n", "aNd\n"},             // mixed case never matches
    example{"Nd \n", "Nd \n"},
    example{"nd\n", "ndee\n"},             // two characters are enough
    example{"d\n", "d\n"},
    example{"x nd\n", "x ndee\n"},
    example{"hand, ok\n", "handee, ok\n"},  // once per boundary
    example{"band-aid\n", "bandee-aid\n"},
    example{"nd1\n", "ndee1\n"},           // a digit is a boundary
    example{"and\tor\n", "andee\tor\n"},
    example{"nd\xE9\n", "ndee\xE9\n"},     // high bytes are boundaries
    example{"worlds\n", "worlds\n"},
    example{"band", "band"},               // no boundary follows
    example{"band ", "bandee "},
    example{"\n", "\n"},
    example{"", ""},
    // A zero byte is an ordinary boundary, copied through.
    example{bytes("nd\0", 3), bytes("ndee\0", 5)},
    example{bytes("ban\0d more\n", 11), bytes("ban\0d more\n", 11)},
    // The look-back does not reach across a boundary into an earlier word.
    example{"n\nd\n", "n\nd\n"},
    example{"n d \n", "n d \n"}));

// Every ending in both cases, and no other pair of letters, takes a suffix.
TEST(SuffixPass, ExactlyTheThirtySixEndingsMatch) {
    const std::vector<std::string> lower = {
        "nd", "nk", "nt", "ll", "st", "th", "gh", "rl", "rt",
        "ht", "ck", "sh", "ff", "mp", "lf", "ld", "rk", "wn"};
    std::set<std::string> endings;
    for (const auto& e : lower) {
        endings.insert(e);
        endings.insert({static_cast<char>(e[0] - 32), static_cast<char>(e[1] - 32)});
    }
    ASSERT_EQ(endings.size(), 36u);
    std::string letters;
    for (char c = 'a'; c <= 'z'; ++c) letters += c;
    for (char c = 'A'; c <= 'Z'; ++c) letters += c;
    int matched = 0;
    for (const char a : letters) {
        for (const char b : letters) {
            const std::string pair{a, b};
            const bool is_ending = endings.count(pair) != 0;
            const std::string suffix = (b >= 'a') ? "ee" : "EE";
            const bytes expected = "x" + pair + (is_ending ? suffix : "") + ".";
            EXPECT_EQ(suffix_pass("x" + pair + "."), expected) << pair;
            matched += is_ending;
        }
    }
    EXPECT_EQ(matched, 36);
}

// The longest output a line can have: every three bytes bring a suffix.
TEST(SuffixPass, EveryWordOfTheDensestLineTakesASuffix) {
    bytes in, expected;
    for (int i = 0; i < 333; ++i) {
        in += "nd ";
        expected += "ndee ";
    }
    const bytes out = suffix_pass(in);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.size(), 999u + 666u);
    EXPECT_LE(out.size(), VERLIX_MAX_OUTPUT(in.size()));
}

// Cutting the text into pieces changes nothing: the state carries the last
// two characters across calls.
TEST(SuffixPass, PiecesJoinSeamlessly) {
    const bytes text = "Pull the rolling rock around. AND the BAND, hand\nworld nd";
    const bytes whole = suffix_pass(text);
    for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
        for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
            verlix_state state{};
            std::vector<unsigned char> out(VERLIX_MAX_OUTPUT(text.size()) + 4);
            const auto* p = reinterpret_cast<const unsigned char*>(text.data());
            std::size_t n = build_output_line(state, p, cut1, out.data());
            n += build_output_line(state, p + cut1, cut2 - cut1, out.data() + n);
            n += build_output_line(state, p + cut2, text.size() - cut2, out.data() + n);
            ASSERT_EQ(bytes(out.begin(), out.begin() + static_cast<long>(n)), whole)
                << "cuts at " << cut1 << " and " << cut2;
        }
    }
}

// The first boundary of a piece may complete letters of the previous one,
// so a piece can grow by a suffix at its first byte: the bound allows it.
static_assert(VERLIX_MAX_OUTPUT(1) >= 3 && VERLIX_MAX_OUTPUT(3) >= 5);
TEST(SuffixPass, APieceThatStartsWithABoundaryGrowsBySuffix) {
    verlix_state state{};
    unsigned char out[16];
    const unsigned char first[] = {'n', 'd'};
    build_output_line(state, first, 2, out);
    const unsigned char rest[] = {' ', 'n', 'd', ' '};
    EXPECT_EQ(build_output_line(state, rest, 1, out), 3u);
    EXPECT_EQ(build_output_line(state, rest + 1, 3, out), 5u);
}

TEST(NewlineRule, NewlinesBecomeCrLfAndNothingElseChanges) {
    bytes all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::vector<unsigned char> out(512);
    const std::size_t n = verlix::expand_newlines(
        reinterpret_cast<const unsigned char*>(all.data()), all.size(), out.data());
    bytes expected = all;
    expected.insert(10, 1, '\r');
    EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<long>(n)), expected);
}

TEST(SwapLetters, ExchangesLAndROnly) {
    bytes all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const bytes out = exchange(all);
    for (int b = 0; b < 256; ++b) {
        char expected = static_cast<char>(b);
        if (b == 'l') expected = 'r';
        if (b == 'r') expected = 'l';
        if (b == 'L') expected = 'R';
        if (b == 'R') expected = 'L';
        EXPECT_EQ(out[static_cast<std::size_t>(b)], expected) << "byte " << b;
    }
}

class FullTranslation : public testing::TestWithParam<example> {};

TEST_P(FullTranslation, SuffixesThenExchange) {
    EXPECT_EQ(translate(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, FullTranslation, testing::Values(
    example{"world\n", "wolrdee\n"},  // the suffix is decided before the exchange
    example{"Carl\n", "Calree\n"},
    example{"CARL\n", "CALREE\n"},
    example{"roll\n", "lorree\n"},
    example{"hello\n", "herro\n"},
    example{"Really\n", "Learry\n"},
    example{"eleven lll\n", "ereven rrree\n"},
    example{"rl lr RL LR Rl\n", "lree rl LREE RL Lr\n"},
    example{"hello world\n", "herro wolrdee\n"},
    example{"Pull the rolling rock around\n", "Purree the lorring lockee aloundee\n"},
    example{bytes("ban\0d more\nnext line\n", 21), bytes("ban\0d mole\nnext rine\n", 21)},
    example{"no change\n", "no change\n"}));

}  // namespace
