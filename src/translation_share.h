// How much of a piece of text a thread translates itself, handing the rest
// on to the next thread. Where the work is balanced depends on the
// processors and on what the output costs to write (nothing for /dev/null,
// about as much as the translation for a pipe), so the share is moved each
// time a block is handed on: up when the next thread is still at the block
// before, down when it is already waiting.
#pragma once

#include "filter_chunk.h"

class translation_share {
public:
    explicit translation_share(unsigned start) : parts_(start) {}

    unsigned parts() const { return parts_; }

    void adjust(bool next_behind) {
        if (next_behind && parts_ < share_parts) ++parts_;
        if (!next_behind && parts_ > least) --parts_;
    }

private:
    static constexpr unsigned least = share_parts / 8;
    unsigned parts_;
};
