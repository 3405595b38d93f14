// What the emulated build of the AVX-512 kernel cannot stand in for, on a
// processor that has the instructions: masked loads that stop at the end
// of the piece even where the next page is unreadable, vector stores that
// stay inside VERLIX_BUFFER_SIZE, and the emulation's stand-ins giving
// what the real instructions give. Elsewhere these tests say they are
// skipped; the emulated ones still run.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "avx512_stand_ins.h"
#include "guarded_pages.h"
#include "kernels.h"

namespace {
using bytes = std::string;

const verlix::translation_path* avx512_here() {
    for (std::size_t k = 0; k < verlix::translation_path_count; ++k) {
        const verlix::translation_path& path = verlix::translation_paths[k];
        if (std::string(path.name) == "avx512")
            return path.runs_on(verlix::read_cpu_features()) ? &path : nullptr;
    }
    return nullptr;
}

#define SKIP_WITHOUT_AVX512()                                                           \
    if (avx512_here() == nullptr)                                                       \
    GTEST_SKIP() << "this processor or system lacks AVX-512 F, BW, VBMI or VBMI2: the " \
                    "kernel is tested on its emulation alone (Emulated.*)"

bytes reference(const unsigned char* in, std::size_t n, bool crlf) {
    verlix_state state{};
    std::vector<unsigned char> out(VERLIX_BUFFER_SIZE(n));
    return bytes(reinterpret_cast<const char*>(out.data()),
                 verlix::translate_reference(state, in, n, out.data(), crlf));
}

// Text dense with places: endings before boundaries in both cases, and
// newlines, so that the output is as long as it gets.
bytes dense_text(std::mt19937& rng, std::size_t size) {
    static const char* const parts[] = {"nd\n", "ST ", "\n", "ll\n\n", "wn.", "x", "\xFF"};
    std::uniform_int_distribution<int> pick(0, 6);
    bytes text;
    while (text.size() < size) text += parts[pick(rng)];
    text.resize(size);
    return text;
}

// Every length of a piece up to a few blocks, and a whole page, at the very
// start of a readable page and at its very end: the kernel's first and last
// blocks are masked loads over a whole vector, of which only the piece's
// lanes may be read.
TEST(Avx512Native, InputAtTheEdgesOfReadablePages) {
    SKIP_WITHOUT_AVX512();
    const verlix::translate_fn translate = avx512_here()->translate;
    guarded_pages pages(1);
    ASSERT_NE(pages.map, nullptr);
    std::mt19937 rng(20261225);
    const bytes text = dense_text(rng, pages.size);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    lengths.push_back(pages.size);
    for (const bool crlf : {true, false}) {
        for (const std::size_t n : lengths) {
            for (unsigned char* in : {pages.begin(), pages.end() - n}) {
                std::memcpy(in, text.data(), n);
                const bytes expected = reference(in, n, crlf);
                std::vector<unsigned char> out(VERLIX_BUFFER_SIZE(n));
                verlix_state state{};
                const std::size_t written = translate(state, in, n, out.data(), crlf);
                ASSERT_TRUE(bytes(reinterpret_cast<const char*>(out.data()), written) == expected)
                    << "length " << n
                    << (in == pages.begin() ? " at a page's start" : " at its end")
                    << (crlf ? ", crlf" : "");
            }
        }
    }
}

// An output room of exactly VERLIX_BUFFER_SIZE(n), up to an unreadable
// page: the whole vectors the kernel stores stay inside it, at every
// length, for text whose output is as long as it gets.
TEST(Avx512Native, OutputRoomOfExactlyTheBufferSize) {
    SKIP_WITHOUT_AVX512();
    const verlix::translate_fn translate = avx512_here()->translate;
    std::mt19937 rng(20261226);
    const bytes newlines(1000, '\n');
    const bytes dense = dense_text(rng, 1000);
    guarded_pages pages(VERLIX_BUFFER_SIZE(1000));
    ASSERT_NE(pages.map, nullptr);
    for (const bytes* text : {&newlines, &dense}) {
        for (const bool crlf : {true, false}) {
            for (std::size_t n = 0; n <= text->size(); ++n) {
                const auto* in = reinterpret_cast<const unsigned char*>(text->data());
                const bytes expected = reference(in, n, crlf);
                unsigned char* out = pages.end() - VERLIX_BUFFER_SIZE(n);
                verlix_state state{};
                const std::size_t written = translate(state, in, n, out, crlf);
                ASSERT_TRUE(bytes(reinterpret_cast<const char*>(out), written) == expected)
                    << "length " << n << (crlf ? ", crlf" : "");
            }
        }
    }
}

// The stand-ins the emulated build uses, against the instructions, on
// random vectors and masks (and the masks with every bit and none).
struct mismatches {
    int compress = 0, load = 0, deposit = 0;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2"))) mismatches compare_stand_ins(
    std::mt19937_64& rng, int rounds) {
    mismatches found;
    alignas(64) unsigned char source[64 + 64];
    for (int round = 0; round < rounds; ++round) {
        for (unsigned char& b : source) b = static_cast<unsigned char>(rng());
        std::uint64_t mask = rng(), to = rng();
        if (round % 7 == 0) mask = 0;
        if (round % 7 == 1) mask = ~std::uint64_t{0};
        if (round % 5 == 0) to &= rng();  // sparser
        const unsigned char* at = source + round % 64;
        unsigned char a[64], real[64], stand_in[64];
        std::memcpy(a, at, 64);
        _mm512_storeu_si512(real, _mm512_maskz_compress_epi8(mask, _mm512_loadu_si512(a)));
        avx512_stand_ins::compress_bytes(mask, a, stand_in);
        found.compress += std::memcmp(real, stand_in, 64) != 0;
        _mm512_storeu_si512(real, _mm512_maskz_loadu_epi8(mask, at));
        avx512_stand_ins::load_bytes(mask, at, stand_in);
        found.load += std::memcmp(real, stand_in, 64) != 0;
        found.deposit += _pdep_u64(mask, to) != avx512_stand_ins::deposit_bits(mask, to);
    }
    return found;
}

TEST(Avx512Native, StandInsGiveWhatTheInstructionsGive) {
    SKIP_WITHOUT_AVX512();
    std::mt19937_64 rng(20261227);
    const mismatches found = compare_stand_ins(rng, 100000);
    EXPECT_EQ(found.compress, 0) << "vpcompressb";
    EXPECT_EQ(found.load, 0) << "masked byte load";
    EXPECT_EQ(found.deposit, 0) << "pdep";
}
}  // namespace
