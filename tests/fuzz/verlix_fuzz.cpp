// libFuzzer target: the fuzzer's bytes are the input text, cut into reads
// at places the fuzzer also picks. Every translation path this build has
// must give exactly what the plain model gives for the whole text at once,
// and so must the program's way of sharing a read between two threads, cut
// where the fuzzer says.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter_chunk.h"
#include "model.h"

namespace {
// Feeds the text to `filter` in reads of the given sizes (cycled), each read
// in a buffer of its own exact size so that any overrun is caught; the
// filter appends what it makes of each read to the output.
template <class Filter>
std::string in_reads(const std::string& text, const std::vector<std::size_t>& sizes,
                     Filter filter) {
    filter_state state;
    std::string out;
    for (std::size_t k = 0, pos = 0; pos < text.size(); ++k) {
        const std::size_t take = std::min(sizes[k % sizes.size()], text.size() - pos);
        std::vector<unsigned char> piece(text.begin() + static_cast<long>(pos),
                                         text.begin() + static_cast<long>(pos + take));
        filter(state, piece, out);
        pos += take;
    }
    return out;
}

// One path (null: the program's own, through the library).
std::string run(translate_fn translate, const std::string& text,
                const std::vector<std::size_t>& sizes) {
    return in_reads(text, sizes, [&](filter_state& state, std::vector<unsigned char>& piece,
                                     std::string& out) {
        std::vector<unsigned char> buf(max_filtered_size(piece.size()));
        const std::size_t n =
            translate ? filter_chunk_with(translate, state, piece.data(), piece.size(), buf.data())
                      : filter_chunk(state, piece.data(), piece.size(), buf.data());
        if (n > max_filtered_size(piece.size()) - vector_slack) std::abort();  // outgrew its bound
        out.append(buf.begin(), buf.begin() + static_cast<long>(n));
    });
}

// As the program shares a read: the first part translated at once, the
// start of the rest by a second thread, and what is left after that as the
// writing thread would.
std::string run_shared(const std::string& text, const std::vector<std::size_t>& sizes,
                       unsigned share, unsigned second_share) {
    return in_reads(text, sizes, [&](filter_state& state, std::vector<unsigned char>& piece,
                                     std::string& out) {
        std::vector<unsigned char> buf(max_filtered_pieces_size(piece.size()));
        output_pieces block(buf.data(), buf.size());
        filter_into(state, piece.data(), piece.size(), block, share);
        share_pending(block, second_share);
        for (output_piece p : block) {
            translate_pending(p);
            out.append(reinterpret_cast<const char*>(p.data), p.size);
        }
    });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first four bytes pick the read sizes: 1 to 256 bytes each, or the
    // whole text when a byte is zero.
    std::vector<std::size_t> sizes;
    std::size_t head = size < 4 ? size : 4;
    for (std::size_t k = 0; k < head; ++k)
        sizes.push_back(data[k] == 0 ? static_cast<std::size_t>(-1) / 2 : data[k]);
    if (sizes.empty()) sizes.push_back(1);
    const std::string text(reinterpret_cast<const char*>(data) + head, size - head);

    const std::string expected = model::translate(text);
    translation_path paths[4];
    const std::size_t count = available_translations(paths);
    for (std::size_t p = 0; p < count; ++p) {
        if (run(paths[p].translate, text, sizes) != expected) std::abort();
        if (run(paths[p].translate, text, {text.size() + 1}) != expected) std::abort();
    }
    if (run(nullptr, text, sizes) != expected) std::abort();  // as the program runs
    const unsigned share = size > 0 ? data[size - 1] % (share_parts + 1) : 1;
    const unsigned second = size > 1 ? data[size - 2] % (share_parts + 1) : 0;
    if (run_shared(text, sizes, share, second) != expected) std::abort();
    return 0;
}
