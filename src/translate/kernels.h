// The translation kernels: one plain reference built from the separate
// steps, and faster ones for wider instruction sets, all giving identical
// bytes. Each translates n bytes of text with the suffixes and the letter
// exchange, and with crlf also writes each newline as CR LF (done in the
// same pass, since a separate pass would cost as much again). The state
// carries the last two characters across calls, so any cut of the text
// gives the same bytes. out must have room for VERLIX_BUFFER_SIZE(n).
#pragma once

#include <cstddef>

#include "cpu_features.h"
#include "verlix.h"

namespace verlix {
using translate_fn = std::size_t (*)(verlix_state& state, const unsigned char* in, std::size_t n,
                                     unsigned char* out, bool crlf);

// The room past the most a text can produce that a kernel may write into:
// vector kernels store whole vectors.
inline constexpr std::size_t vector_slack = VERLIX_BUFFER_SIZE(0) - VERLIX_MAX_OUTPUT_CRLF(0);

// The reference: build_output_line, swap_letters, then the newline rule.
std::size_t translate_reference(verlix_state& state, const unsigned char* in, std::size_t n,
                                unsigned char* out, bool crlf);

// On 32-bit x86 only where there is a system to run on: the MS-DOS build
// is freestanding and has the plain path alone.
#if defined(__x86_64__) || defined(_M_X64) || \
    ((defined(__i386__) || defined(_M_IX86)) && __STDC_HOSTED__)
#define VERLIX_X86 1
// Every x86-64 processor has SSE2; a 32-bit one may not.
std::size_t translate_sse2(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf);
// Needs AVX2, BMI1, BMI2 and POPCNT.
std::size_t translate_avx2(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf);
#endif

#if defined(__x86_64__) || defined(_M_X64)
#define VERLIX_X86_64 1
// Needs AVX-512 F, BW, VBMI and VBMI2, BMI1, BMI2 and POPCNT, and an
// operating system that keeps the 512-bit and mask registers. 64-bit only:
// its lane masks are 64-bit words, worked on with 64-bit bit instructions
// (pdep) that 32-bit x86 lacks.
std::size_t translate_avx512(verlix_state& state, const unsigned char* in, std::size_t n,
                             unsigned char* out, bool crlf);
#endif

#ifdef __wasm_simd128__
// WebAssembly SIMD, in the build for engines that have it.
std::size_t translate_simd128(verlix_state& state, const unsigned char* in, std::size_t n,
                              unsigned char* out, bool crlf);
#endif

#if defined(__aarch64__)
#define VERLIX_AARCH64 1
// Every 64-bit ARM processor has NEON.
std::size_t translate_neon(verlix_state& state, const unsigned char* in, std::size_t n,
                           unsigned char* out, bool crlf);
#endif

struct translation_path {
    const char* name;
    translate_fn translate;
    // Whether a processor with these features, and its system, run it.
    bool (*runs_on)(const cpu_features& features);
};

// Every path this build has, the reference first and the fastest last.
extern const translation_path translation_paths[];
extern const std::size_t translation_path_count;

// The fastest path a processor with these features runs.
const translation_path& best_translation(const cpu_features& features);

// The fastest path this processor runs (best_translation of its features,
// read once), chosen on first use, from any thread.
const translation_path& chosen_translation();
}  // namespace verlix
