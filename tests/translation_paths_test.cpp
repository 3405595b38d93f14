// Every translation path this build has gives the same bytes as the plain
// reference, for real text, random bytes and every position of a place that
// needs work relative to the vector blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "guarded_pages.h"
#include "kernels.h"
#include "model.h"

#ifdef VERLIX_TEST_EMULATED_AVX512
#include "avx512_emulated.h"
#endif

namespace {
using bytes = std::string;
using verlix::translate_fn;
using verlix::translation_path;

#ifdef VERLIX_TEST_EMULATED_AVX512
// Built as avx512_emulated_tests: the AVX-512 kernel's source on an
// emulation of its instructions is the one path under test, on any
// processor.
bool always(const verlix::cpu_features&) { return true; }
std::vector<translation_path> paths() {
    return {{"avx512 (emulated)", verlix::translate_avx512_emulated, always}};
}
#else
// The paths this processor runs.
std::vector<translation_path> paths() {
    static const std::vector<translation_path> runnable = [] {
        const verlix::cpu_features here = verlix::read_cpu_features();
        std::vector<translation_path> found;
        for (std::size_t k = 0; k < verlix::translation_path_count; ++k)
            if (verlix::translation_paths[k].runs_on(here))
                found.push_back(verlix::translation_paths[k]);
        return found;
    }();
    return runnable;
}
#endif

// The last n bytes of memory that ends at an unreadable page: pages of the
// calling thread's own, mapped again only when a piece needs more room.
unsigned char* ending_at_a_guard(std::unique_ptr<guarded_pages>& pages, std::size_t n) {
    if (!pages || pages->size < n) {
        pages = std::make_unique<guarded_pages>(std::max(n, pages ? 2 * pages->size : n));
        if (pages->map == nullptr) {
            std::fprintf(stderr, "no guarded pages of %zu bytes\n", n);
            std::abort();
        }
    }
    return pages->end() - n;
}

// Runs one path over the text cut into the given piece sizes (the last one
// repeated). Each piece ends at an unreadable page, and so does its output
// room of exactly VERLIX_BUFFER_SIZE: a path that reads past its piece, or
// writes past that room, faults.
bytes run(translate_fn translate, const bytes& text, const std::vector<std::size_t>& pieces,
          bool crlf = true) {
    thread_local std::unique_ptr<guarded_pages> input_pages, output_pages;
    verlix_state state{};
    bytes out;
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < text.size(); ++k) {
        const std::size_t take =
            std::min(pieces[std::min(k, pieces.size() - 1)], text.size() - pos);
        unsigned char* const piece = ending_at_a_guard(input_pages, take);
        std::memcpy(piece, text.data() + pos, take);
        unsigned char* const room = ending_at_a_guard(output_pages, VERLIX_BUFFER_SIZE(take));
        std::memset(room, 0xAA, VERLIX_BUFFER_SIZE(take));
        const std::size_t n = translate(state, piece, take, room, crlf);
        out.append(reinterpret_cast<const char*>(room), n);
        pos += take;
    }
    return out;
}

bytes whole(translate_fn translate, const bytes& text) {
    return run(translate, text, {text.size() + 1});
}

void expect_all_paths_agree(const bytes& text, const std::vector<std::size_t>& pieces,
                            const std::string& what, bool crlf = true) {
    const bytes expected = run(verlix::translate_reference, text, {text.size() + 1}, crlf);
    for (const auto& path : paths()) {
        const bytes got = run(path.translate, text, pieces, crlf);
        ASSERT_EQ(got.size(), expected.size()) << path.name << ": " << what;
        ASSERT_TRUE(got == expected) << path.name << ": " << what;
    }
}

bytes sample_text() {
    std::ifstream f(VERLIX_SAMPLE_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

#ifndef VERLIX_TEST_EMULATED_AVX512
// The path chosen, and the one the library reports, is the best for this
// processor's features (choose_translation_test.cpp judges that choice on
// made-up processors).
TEST(TranslationPaths, ChosenPathIsTheBestThisProcessorRuns) {
    const std::string best = verlix::best_translation(verlix::read_cpu_features()).name;
    EXPECT_EQ(verlix::chosen_translation().name, best);
    EXPECT_EQ(std::string(verlix_implementation()), best);
    bool listed = false;
    for (const auto& path : paths()) listed = listed || path.name == best;
    EXPECT_TRUE(listed) << best << " is not among the paths this build finds it can run";
}
#endif

TEST(TranslationPaths, RealText) {
    bytes text = sample_text();
    ASSERT_GT(text.size(), 200u);
    bytes upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    text += upper;
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100}, text.size()})
        expect_all_paths_agree(text, {piece}, "pieces of " + std::to_string(piece));
}

// Random bytes over the whole range, weighted towards the bytes that matter:
// letters of the endings in both cases, l and r, newlines, zero bytes.
bytes random_text(std::mt19937& rng, std::size_t size) {
    static const bytes favoured = "ndktlhfpgrscmwNDKTLHFPGRSCMWeE \n\n\0\xFF\x80,";
    bytes text(size, ' ');
    std::uniform_int_distribution<int> kind(0, 9), any(0, 255),
        pick(0, static_cast<int>(favoured.size()) - 1), letter(0, 25);
    for (char& c : text) {
        const int k = kind(rng);
        if (k < 5)
            c = favoured[static_cast<std::size_t>(pick(rng))];
        else if (k < 8)
            c = static_cast<char>('a' + letter(rng));
        else
            c = static_cast<char>(any(rng));
    }
    return text;
}

TEST(TranslationPaths, RandomBytes) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<std::size_t> size(0, 700), piece(1, 200);
        const bytes text = random_text(rng, size(rng));
        expect_all_paths_agree(text, {text.size() + 1}, "round " + std::to_string(round));
        expect_all_paths_agree(text, {piece(rng), piece(rng), piece(rng)},
                               "cut, round " + std::to_string(round));
    }
}

// Each place that needs work, at every offset across two vector blocks and
// with every cut of the text around it.
TEST(TranslationPaths, EveryPlaceAtEveryOffset) {
    const std::vector<bytes> places = {"nd ", "ND.",    "ld\n", "\n",  "wn\0",   "Nd ",
                                       "nD ", "ll\n\n", "rk",   "x\n", "a\xFFnd"};
    for (const bytes& place : places) {
        for (std::size_t offset = 0; offset < 100; ++offset) {
            bytes text = bytes(offset, 'a') + place + bytes(100, 'b') + " st";
            text[offset / 2] = ' ';
            expect_all_paths_agree(text, {text.size() + 1}, "offset " + std::to_string(offset));
            for (const std::size_t cut : {offset, offset + 1, offset + 2, offset + 3})
                expect_all_paths_agree(
                    text, {cut, text.size()},
                    "offset " + std::to_string(offset) + " cut " + std::to_string(cut));
        }
    }
}

// Every length of a text dense with places, up to fourteen 32-byte blocks:
// the vector loop classifies blocks ahead of the ones it writes, in turns
// of several blocks, so each count of blocks left over at the end, and each
// position of a block within a turn, has code of its own.
TEST(TranslationPaths, EveryLength) {
    std::mt19937 rng(20261224);
    const bytes text = random_text(rng, 14 * 32 + 40);
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const bytes part = text.substr(0, length);
        expect_all_paths_agree(part, {part.size() + 1}, "length " + std::to_string(length));
        expect_all_paths_agree(part, {3, part.size()},
                               "length " + std::to_string(length) + " after 3 bytes");
    }
}

// Every pair of byte values before a boundary, before a letter, and before
// each byte just outside the letters (a boundary a range one too wide takes
// for a letter): the vector paths look bytes up in tables by ranges of byte
// values, so each edge of a range is a place to go wrong.
TEST(TranslationPaths, EveryPairOfBytes) {
    // After it: boundaries, a letter, and the bytes next to the letters.
    for (const char after : {' ', '\n', 'x', '\xE9', '@', '[', '`', '{'}) {
        bytes text;
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second) {
                text += static_cast<char>(first);
                text += static_cast<char>(second);
                text += after;
            }
        expect_all_paths_agree(text, {text.size() + 1}, std::string("followed by ") + after);
    }
}

// With newlines kept as they are, a newline is a boundary like any other.
TEST(TranslationPaths, NewlinesKept) {
    std::mt19937 rng(20261223);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<std::size_t> size(0, 400), piece(1, 100);
        const bytes text = random_text(rng, size(rng));
        const bytes expected = run(verlix::translate_reference, text, {text.size() + 1}, false);
        const std::vector<std::size_t> cuts = {piece(rng), piece(rng)};
        for (const auto& path : paths()) {
            ASSERT_TRUE(run(path.translate, text, {text.size() + 1}, false) == expected)
                << path.name << ", round " << round;
            ASSERT_TRUE(run(path.translate, text, cuts, false) == expected)
                << path.name << ", cut, round " << round;
        }
    }
}

// Every cut of short texts into three pieces, empty ones included, with
// newlines as CR LF and kept: a kernel that looks ahead owes bytes across
// the ends of its blocks and of its pieces, and a piece of one or two bytes
// takes the scalar steps alone.
TEST(TranslationPaths, EveryCutIntoThreePieces) {
    std::mt19937 rng(20261225);
    std::vector<bytes> texts = {"nd\nND\nnd nd\n\nst.LL\xE9rk\n", "and\n", "a\nnd\n",
                                bytes("ll\0wn\n\n", 7)};
    for (int k = 0; k < 6; ++k) texts.push_back(random_text(rng, 70 + 13 * k));
    for (const bool crlf : {true, false})
        for (const bytes& text : texts)
            for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1)
                for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2)
                    expect_all_paths_agree(
                        text, {cut1, cut2 - cut1, text.size() + 1},
                        "cuts " + std::to_string(cut1) + " " + std::to_string(cut2), crlf);
}

TEST(TranslationPaths, DenseSuffixesAndNewlines) {
    bytes text;
    for (int i = 0; i < 500; ++i) text += (i % 3 == 0) ? "nd\n" : (i % 3 == 1 ? "ST " : "rl\n\n");
    for (const std::size_t piece : {std::size_t{1}, std::size_t{33}, std::size_t{64}, text.size()})
        expect_all_paths_agree(text, {piece}, "pieces of " + std::to_string(piece));
}

}  // namespace

namespace {
// The program translates on two threads at once; no path may keep working
// text anywhere the two could share.
TEST(TranslationPaths, TwoThreadsAtOnce) {
    bytes prose = sample_text();
    while (prose.size() < 200000) prose += prose;
    bytes shouting = prose;
    for (char& c : shouting)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    for (const auto& path : paths()) {
        const bytes expected[2] = {whole(verlix::translate_reference, prose),
                                   whole(verlix::translate_reference, shouting)};
        bytes got[2];
        std::thread other([&] {
            for (int k = 0; k < 20; ++k) got[1] = run(path.translate, shouting, {100000});
        });
        for (int k = 0; k < 20; ++k) got[0] = run(path.translate, prose, {100000});
        other.join();
        EXPECT_TRUE(got[0] == expected[0]) << path.name;
        EXPECT_TRUE(got[1] == expected[1]) << path.name;
    }
}
}  // namespace
