// A long read is shared among threads: the main thread translates the start
// of it and leaves the rest as a pending piece; the translating thread can
// take the start of that and leave the rest to the writing thread. Wherever
// the read is cut, and whatever comes next, the bytes must be those of the
// plain model.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filter_chunk.h"
#include "model.h"
#include "output_pieces.h"

namespace {
using bytes = std::string;

// Filters the input in reads of the given size with the given share, lets
// a second thread's share of what is pending go as share_pending does it,
// then translates what is still pending and joins the pieces, as the
// writing thread would.
bytes filter_shared(const bytes& input, std::size_t read_size, unsigned share,
                    unsigned second_share = 0) {
    filter_state state;
    std::vector<unsigned char> in(read_size);
    std::vector<unsigned char> buffer(max_filtered_pieces_size(read_size));
    bytes out;
    for (std::size_t pos = 0; pos < input.size(); pos += read_size) {
        const std::size_t n = std::min(read_size, input.size() - pos);
        std::copy_n(input.begin() + static_cast<long>(pos), n, in.begin());
        output_pieces block(buffer.data(), buffer.size());
        filter_into(state, in.data(), n, block, share);
        share_pending(block, second_share);
        for (output_piece piece : block) {
            translate_pending(piece);
            out.append(reinterpret_cast<const char*>(piece.data), piece.size);
        }
    }
    return out;
}

bytes prose() {
    std::ifstream f(VERLIX_SAMPLE_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    bytes text = s.str();
    bytes crlf;  // some CR LF lines, whose CRs go before the read is cut
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    bytes all = text + crlf;
    while (all.size() < 3 * split_size) all += all;
    return all;
}

TEST(SharedReads, AnyShareAndReadSizeGivesTheModelsBytes) {
    const bytes text = prose();
    const bytes expected = model::translate(text);
    for (const std::size_t read_size :
         {split_size - 1, split_size, split_size + 1, split_size + 7, 2 * split_size + 13}) {
        for (const unsigned share : {1u, 2u, 17u, 32u, 63u, share_parts}) {
            for (const unsigned second : {0u, 1u, 31u, share_parts}) {
                const bytes got = filter_shared(text, read_size, share, second);
                ASSERT_EQ(got.size(), expected.size())
                    << "read " << read_size << ", shares " << share << " and " << second;
                ASSERT_TRUE(got == expected)
                    << "read " << read_size << ", shares " << share << " and " << second;
            }
        }
    }
}

// The words that need their last two letters carried over, placed on both
// sides of the cut inside a read and of the end of the read.
TEST(SharedReads, EndingsAtTheCutAndAtTheEndOfTheRead) {
    const unsigned share = share_parts / 2;
    const std::size_t cut = split_size / share_parts * share;
    for (const bytes word : {"band ", "BAND\n", "roll.", "nd\r\n", "x\r\rnd "}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            for (const std::size_t at : {cut, split_size}) {
                bytes text(2 * split_size, ' ');
                text.replace(at - shift, word.size(), word);
                ASSERT_EQ(filter_shared(text, split_size, share), model::translate(text))
                    << testing::PrintToString(word) << " at " << at << " - " << shift;
            }
        }
    }
}

// The second cut, inside the pending piece, with the same words around it.
TEST(SharedReads, EndingsAtTheSecondCut) {
    const unsigned share = share_parts / 4, second = share_parts / 2;
    const std::size_t first_cut = split_size / share_parts * share;
    const std::size_t cut = first_cut + (split_size - first_cut) * second / share_parts;
    for (const bytes word : {"band ", "BAND\n", "roll.", "x\rnd "}) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            bytes text(2 * split_size, ' ');
            text.replace(cut - shift, word.size(), word);
            ASSERT_EQ(filter_shared(text, split_size, share, second), model::translate(text))
                << testing::PrintToString(word) << " at " << cut << " - " << shift;
        }
    }
}

TEST(SharedReads, CtrlZInTheSharedPartEndsTheInput) {
    const bytes text = prose();
    const auto with_ctrl_z_at = [&](std::size_t at) {
        return text.substr(0, at) + '\x1a' + text.substr(at);
    };
    const bytes in_second_read = with_ctrl_z_at(split_size + split_size / 2);
    EXPECT_EQ(filter_shared(in_second_read, split_size, 16), model::translate(in_second_read));
    const bytes before_the_cut = with_ctrl_z_at(split_size / 4);
    EXPECT_EQ(filter_shared(before_the_cut, split_size, 48), model::translate(before_the_cut));
}

// With the whole share, or too little text to cut, a read is translated at
// once.
TEST(SharedReads, NothingPendingWhenThereIsNothingToShare) {
    for (const auto& [size, share] : {std::pair{split_size, share_parts}, std::pair{std::size_t{2}, 1u},
                                      std::pair{std::size_t{0}, 32u}}) {
        bytes text(size, 'a');
        std::vector<unsigned char> in(text.begin(), text.end());
        std::vector<unsigned char> buffer(max_filtered_pieces_size(in.size()));
        filter_state state;
        output_pieces block(buffer.data(), buffer.size());
        filter_into(state, in.data(), in.size(), block, share);
        EXPECT_FALSE(block.has_pending()) << size << " bytes, share " << share;
        EXPECT_EQ(block.size(), size == 0 ? 0u : 1u);
    }
}
}  // namespace
