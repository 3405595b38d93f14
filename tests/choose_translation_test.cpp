// The choice of a path as a function of what a processor reports: made-up
// processors, each lacking one thing a path needs, get the best path they
// can run and never one that would fault on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_features.h"
#include "kernels.h"

namespace {
using verlix::cpu_features;

struct processor {
    const char* what;
    cpu_features features;
    const char* best;
};

#ifdef VERLIX_X86
#ifdef VERLIX_X86_64
const char* const fastest = "avx512";
#else
const char* const fastest = "avx2";  // 32-bit x86 has no AVX-512 path
#endif

cpu_features everything() {
    cpu_features f;
    f.sse2 = f.popcnt = f.avx2 = f.bmi1 = f.bmi2 = true;
    f.avx512f = f.avx512bw = f.avx512vbmi = f.avx512vbmi2 = true;
    f.xcr0 = 0xE7;  // x87, SSE, AVX, the mask registers and both ZMM halves
    return f;
}

template <class Change>
cpu_features everything_but(Change change) {
    cpu_features f = everything();
    change(f);
    return f;
}

std::vector<processor> processors() {
    cpu_features sse2_only;
    sse2_only.sse2 = true;
    return {
        {"nothing at all", cpu_features{}, "reference"},
        {"SSE2 alone", sse2_only, "sse2"},
        {"everything", everything(), fastest},
        {"XCR0 of every state", everything_but([](cpu_features& f) { f.xcr0 = ~0ull; }), fastest},
        {"VBMI without VBMI2", everything_but([](cpu_features& f) { f.avx512vbmi2 = false; }),
         "avx2"},
        {"VBMI2 without VBMI", everything_but([](cpu_features& f) { f.avx512vbmi = false; }),
         "avx2"},
        {"no AVX-512 BW", everything_but([](cpu_features& f) { f.avx512bw = false; }), "avx2"},
        {"no AVX-512 F", everything_but([](cpu_features& f) { f.avx512f = false; }), "avx2"},
        {"XCR0 without the 0xE0 states", everything_but([](cpu_features& f) { f.xcr0 = 0x07; }),
         "avx2"},
        {"XCR0 without the mask registers", everything_but([](cpu_features& f) { f.xcr0 = 0xC7; }),
         "avx2"},
        {"XCR0 without the upper halves of ZMM0-15",
         everything_but([](cpu_features& f) { f.xcr0 = 0xA7; }), "avx2"},
        {"XCR0 without ZMM16-31", everything_but([](cpu_features& f) { f.xcr0 = 0x67; }), "avx2"},
        {"XCR0 without the AVX state", everything_but([](cpu_features& f) { f.xcr0 = 0xE3; }),
         "sse2"},
        {"XCR0 without the SSE state", everything_but([](cpu_features& f) { f.xcr0 = 0xE5; }),
         "sse2"},
        {"no XCR0 (no OSXSAVE)", everything_but([](cpu_features& f) { f.xcr0 = 0; }), "sse2"},
        {"AVX2 without BMI2", everything_but([](cpu_features& f) { f.bmi2 = false; }), "sse2"},
        {"AVX2 without BMI1", everything_but([](cpu_features& f) { f.bmi1 = false; }), "sse2"},
        {"AVX2 without POPCNT", everything_but([](cpu_features& f) { f.popcnt = false; }), "sse2"},
        {"AVX-512 without AVX2", everything_but([](cpu_features& f) { f.avx2 = false; }), "sse2"},
    };
}
#else
std::vector<processor> processors() {
#if defined(VERLIX_AARCH64)
    const char* const only = "neon";  // every 64-bit ARM processor has it
#elif defined(__wasm_simd128__)
    const char* const only = "simd128";  // the module loads only where the engine has it
#else
    const char* const only = "reference";
#endif
    cpu_features all;
    all.sse2 = all.popcnt = all.avx2 = all.bmi1 = all.bmi2 = true;
    all.avx512f = all.avx512bw = all.avx512vbmi = all.avx512vbmi2 = true;
    all.xcr0 = ~0ull;
    return {{"nothing at all", cpu_features{}, only}, {"every x86 bit", all, only}};
}
#endif

#ifdef VERLIX_X86
// The snapshot read from this processor says what the compiler's runtime
// finds on it. That runtime counts AVX2 and AVX-512 only where the system
// keeps their registers, and so is compared only where it keeps them all.
TEST(ChooseTranslation, SnapshotAgreesWithTheCompilersRuntime) {
    const cpu_features f = verlix::read_cpu_features();
    if ((f.xcr0 & 0xE6) != 0xE6) GTEST_SKIP() << "the system does not keep every vector state";
    __builtin_cpu_init();
    EXPECT_EQ(f.sse2, __builtin_cpu_supports("sse2") != 0);
    EXPECT_EQ(f.popcnt, __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(f.bmi1, __builtin_cpu_supports("bmi") != 0);
    EXPECT_EQ(f.bmi2, __builtin_cpu_supports("bmi2") != 0);
    EXPECT_EQ(f.avx512f, __builtin_cpu_supports("avx512f") != 0);
    EXPECT_EQ(f.avx512bw, __builtin_cpu_supports("avx512bw") != 0);
    EXPECT_EQ(f.avx512vbmi, __builtin_cpu_supports("avx512vbmi") != 0);
    EXPECT_EQ(f.avx512vbmi2, __builtin_cpu_supports("avx512vbmi2") != 0);
}
#endif

TEST(ChooseTranslation, BestPathForEachProcessor) {
    for (const processor& p : processors())
        EXPECT_EQ(std::string(verlix::best_translation(p.features).name), p.best) << p.what;
}
}  // namespace
