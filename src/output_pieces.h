// Output gathered for one write: pieces of translated text, in order, in a
// buffer given to them. The rest of a long read can be left for other
// threads to translate, as a pending piece that holds its input and the
// two characters before it in place of its bytes.
#pragma once

#include <cstddef>

#include "build_output_line.h"

struct output_piece {
    unsigned char* data;
    std::size_t size;  // for a pending piece, set once it is translated
    // For a piece to be translated into data once handed over: its input.
    const unsigned char* source = nullptr;
    std::size_t source_size = 0;
    translation_state state{};
};

class output_pieces {
public:
    static constexpr std::size_t most = 8;
    // A read gives a piece for each thread that translates part of it.
    static constexpr std::size_t pieces_per_read = 3;

    output_pieces(unsigned char* buffer, std::size_t capacity)
        : bytes_(buffer), capacity_(capacity) {}

    unsigned char* free_space() const { return bytes_ + used_; }

    // Takes n bytes written at `at`, which is at or past free_space().
    void add(unsigned char* at, std::size_t n) {
        if (n == 0) return;
        output_piece* const tail = last();
        if (tail != nullptr && tail->source == nullptr && tail->data + tail->size == at)
            tail->size += n;
        else
            pieces_[count_++] = {at, n};
        used_ = static_cast<std::size_t>(at + n - bytes_);
    }

    // Takes a piece still to be translated into `at`, which reserves room
    // bytes of the buffer.
    void add_pending(unsigned char* at, std::size_t room, const unsigned char* source,
                     std::size_t n, translation_state state) {
        pieces_[count_++] = {at, 0, source, n, state};
        used_ = static_cast<std::size_t>(at + room - bytes_);
    }

    // The last piece, if any.
    output_piece* last() { return count_ > 0 ? &pieces_[count_ - 1] : nullptr; }

    // Whether the pieces of one more read, `room` bytes in all, still fit.
    bool fits(std::size_t room) const {
        return count_ + pieces_per_read <= most && used_ + room <= capacity_;
    }

    bool has_pending() const {
        for (const output_piece& piece : *this)
            if (piece.source != nullptr) return true;
        return false;
    }

    const output_piece* begin() const { return pieces_; }
    const output_piece* end() const { return pieces_ + count_; }
    output_piece* begin() { return pieces_; }
    output_piece* end() { return pieces_ + count_; }
    std::size_t size() const { return count_; }
    void clear() { count_ = used_ = 0; }

private:
    unsigned char* bytes_;
    std::size_t capacity_;
    output_piece pieces_[most]{};
    std::size_t count_ = 0;
    std::size_t used_ = 0;
};
