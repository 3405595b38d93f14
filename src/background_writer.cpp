#include "background_writer.h"

#include "filter_chunk.h"
#include "raw_io.h"

int write_pieces(int fd, output_pieces& block) {
    for (output_piece& piece : block) {
        translate_pending(piece);
        if (const int e = write_all(fd, piece.data, piece.size)) return e;
    }
    return 0;
}

bool background_writer::launch(bool with_translator) {
    if (!writer_.launch()) return false;
    with_translator_ = with_translator && translator_.launch();
    return true;
}

void background_writer::translate_block(void* self, void* block) {
    auto& me = *static_cast<background_writer*>(self);
    // Whatever the translator leaves pending, the writer translates.
    share_pending(*static_cast<output_pieces*>(block), me.translator_share_.parts());
    me.translator_share_.adjust(me.writer_.busy());
    // Waits for the block before to be written, then hands this one on.
    me.writer_.start(write_block, self, block);
}

void background_writer::write_block(void* self, void* block) {
    auto& me = *static_cast<background_writer*>(self);
    if (me.error_ != 0) return;  // nothing more goes out after a failure
    me.error_ = write_pieces(me.fd_, *static_cast<output_pieces*>(block));
}

int background_writer::submit(output_pieces& block) {
    job_thread& first = with_translator_ ? translator_ : writer_;
    // Once the first stage has taken the block before, the writer has
    // finished the one before that, and any failure of it is visible.
    first.wait();
    if (error_ != 0) return error_;
    first.start(with_translator_ ? translate_block : write_block, this, &block);
    return 0;
}

bool background_writer::behind() {
    return with_translator_ ? translator_.busy() : writer_.busy();
}

int background_writer::finish() {
    if (with_translator_) translator_.wait();
    writer_.wait();
    return error_;
}
