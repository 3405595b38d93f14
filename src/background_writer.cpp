#include "background_writer.h"

#include "filter_chunk.h"
#include "raw_io.h"

int write_pieces(int fd, const output_piece* pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        output_piece piece = pieces[i];
        translate_pending(piece);
        if (const int e = write_all(fd, piece.data, piece.size)) return e;
    }
    return 0;
}

void background_writer::write_block(void* self) {
    auto& me = *static_cast<background_writer*>(self);
    me.error_ = write_pieces(me.fd_, me.pieces_, me.count_);
}

int background_writer::submit(const output_pieces& block) {
    thread_.wait();
    if (error_ != 0) return error_;
    count_ = 0;
    for (const output_piece& piece : block) pieces_[count_++] = piece;
    thread_.start(write_block, this);
    return 0;
}

int background_writer::finish() {
    thread_.wait();
    return error_;
}
