// Runs one translation path over a file, in the piece size the program
// reads, for a count of its instructions: under callgrind, with collection
// on in translate_all only, the count is the path's own work on the text.
//
//   count_kernel             the names of the paths this processor runs
//   count_kernel NAME FILE   translates FILE with path NAME
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernels.h"

namespace {
constexpr std::size_t piece = 256 * 1024;
unsigned char out[VERLIX_BUFFER_SIZE(piece)];

// Apart, and never inlined, so that callgrind can count it alone.
__attribute__((noinline)) std::size_t translate_all(verlix::translate_fn translate,
                                                    const std::vector<unsigned char>& text) {
    verlix_state state{};
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = text.size() - at < piece ? text.size() - at : piece;
        written += translate(state, text.data() + at, n, out, true);
    }
    return written;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        for (std::size_t k = 0; k < verlix::translation_path_count; ++k)
            if (verlix::translation_paths[k].runs_on(verlix::read_cpu_features()))
                std::printf("%s\n", verlix::translation_paths[k].name);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: count_kernel [NAME FILE]\n");
        return 2;
    }
    const verlix::translation_path* path = nullptr;
    for (std::size_t k = 0; k < verlix::translation_path_count; ++k)
        if (std::strcmp(verlix::translation_paths[k].name, argv[1]) == 0 &&
            verlix::translation_paths[k].runs_on(verlix::read_cpu_features()))
            path = &verlix::translation_paths[k];
    std::FILE* f = std::fopen(argv[2], "rb");
    if (path == nullptr || f == nullptr) {
        std::fprintf(stderr, "count_kernel: no path %s here, or no file %s\n", argv[1], argv[2]);
        return 2;
    }
    std::vector<unsigned char> text;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.insert(text.end(), buffer, buffer + n);
    std::fclose(f);
    std::printf("%zu bytes in, %zu out\n", text.size(), translate_all(path->translate, text));
    return 0;
}
