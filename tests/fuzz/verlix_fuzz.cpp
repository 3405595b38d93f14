// libFuzzer target: the fuzzer's bytes are the input text, cut into reads
// at places the fuzzer also picks. Every translation kernel this build has
// must give exactly what the plain model gives for the whole text, and so
// must the program's driver, reading the text in those reads, with the
// number of processors the fuzzer picks (so with workers and small blocks).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "kernels.h"
#include "model.h"
#ifdef VERLIX_FUZZ_EMULATED_AVX512
#include "avx512_emulated.h"
#endif

namespace {
// One kernel over the text in pieces of the given sizes (cycled), each piece
// in a buffer of its own exact size so that any overrun is caught.
std::string run(verlix::translate_fn translate, const std::string& text,
                const std::vector<std::size_t>& sizes) {
    verlix_state state{};
    std::string out;
    for (std::size_t k = 0, pos = 0; pos < text.size(); ++k) {
        const std::size_t take = std::min(sizes[k % sizes.size()], text.size() - pos);
        const std::vector<unsigned char> piece(text.begin() + static_cast<long>(pos),
                                               text.begin() + static_cast<long>(pos + take));
        std::vector<unsigned char> buf(VERLIX_BUFFER_SIZE(take));
        const std::size_t n = translate(state, piece.data(), take, buf.data(), true);
        if (n > VERLIX_MAX_OUTPUT_CRLF(take)) std::abort();  // outgrew its bound
        out.append(buf.begin(), buf.begin() + static_cast<long>(n));
        pos += take;
    }
    return out;
}

// The text as the kernels see it once the program's input rules are applied.
std::string without_carriage_returns_or_ctrl_z(const std::string& text) {
    std::string clean;
    for (const char c : text) {
        if (c == 26) break;
        if (c != '\r') clean += c;
    }
    return clean;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first four bytes pick the read sizes: 1 to 255 bytes each, or the
    // whole text when a byte is zero; the fifth, the processors.
    std::vector<std::size_t> sizes;
    const std::size_t head = size < 5 ? size : 5;
    for (std::size_t k = 0; k + 1 < head; ++k)
        sizes.push_back(data[k] == 0 ? static_cast<std::size_t>(-1) / 2 : data[k]);
    if (sizes.empty()) sizes.push_back(1);
    const int processors = head == 5 ? 1 + data[4] % 5 : 1;
    const std::string text(reinterpret_cast<const char*>(data) + head, size - head);

    const std::string expected = model::translate(text);
    const std::string clean = without_carriage_returns_or_ctrl_z(text);
    static const verlix::cpu_features here = verlix::read_cpu_features();
    for (std::size_t p = 0; p < verlix::translation_path_count; ++p) {
        const verlix::translation_path& path = verlix::translation_paths[p];
        if (!path.runs_on(here)) continue;
        if (run(path.translate, clean, sizes) != expected) std::abort();
        if (run(path.translate, clean, {clean.size() + 1}) != expected) std::abort();
    }
#ifdef VERLIX_FUZZ_EMULATED_AVX512
    // The build that adds the AVX-512 kernel on an emulation of its
    // instructions, which any processor runs.
    if (run(verlix::translate_avx512_emulated, clean, sizes) != expected) std::abort();
    if (run(verlix::translate_avx512_emulated, clean, {clean.size() + 1}) != expected) std::abort();
#endif
    fake::setup s;
    s.input = text;
    s.reads = sizes;
    s.processors = processors;
    s.character_device = head == 5 && (data[4] & 0x80) != 0;
    s.input_waits = head == 5 && (data[4] & 0x40) != 0;
    if (fake::run(s).output != expected) std::abort();
    return 0;
}
