// The translation of text: suffixes and letter exchange, and, when asked,
// each newline written as CR LF (the program's output rule, done here in the
// same pass because a separate pass would cost as much again).
//
// There is one plain reference version, built from the separate steps, and
// faster versions for wider instruction sets. All give identical bytes; one
// is chosen once, at start-up, for the processor the program runs on.
#pragma once

#include <cstddef>

#include "build_output_line.h"

enum class newline_rule : unsigned char { keep, crlf };

// Translates n bytes and returns the number of bytes written to out, which
// must have room for max_translated_size(n). The state carries the last two
// characters across calls, so any cut of the text gives the same bytes.
using translate_fn = std::size_t (*)(translation_state& state, const unsigned char* in,
                                     std::size_t n, unsigned char* out, newline_rule newlines);

// A boundary can bring a suffix and a CR, but a suffix needs two letters.
// The vector versions store whole vectors, so out needs a little slack.
inline constexpr std::size_t vector_slack = 64;
constexpr std::size_t max_translated_size(std::size_t n) { return 2 * n + 2 + vector_slack; }

struct translation_path {
    const char* name;
    translate_fn translate;
};

// The reference: build_output_line, swap_letters, then the newline rule.
std::size_t translate_reference(translation_state& state, const unsigned char* in,
                                std::size_t n, unsigned char* out, newline_rule newlines);

// Every path this build has that the processor can run, reference first.
// Returns the count and fills paths (room for 4).
std::size_t available_translations(translation_path* paths);

// The fastest available path, chosen once at start-up.
translate_fn chosen_translation();
const char* chosen_translation_name();
