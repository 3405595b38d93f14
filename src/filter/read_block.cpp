#include "read_block.h"

#include "input_rules.h"
#include "platform.h"

namespace {
// Whether the output goes on as soon as there is any, read by read: a
// character device (a terminal, a printer) is watched by its reader, and
// input that is not there yet may be a while coming (typed lines, a live
// pipe). Otherwise a block is filled before it is written.
bool write_before_reading_more(bool output_is_character_device) {
    return output_is_character_device || platform::input_would_wait();
}
}  // namespace

void read_block(block& b, reading& r, bool output_is_character_device) {
    b.before = r.last_two;
    b.size = 0;
    while (b.size < platform::block_size && more_to_read(r)) {
        if (b.size > 0 && write_before_reading_more(output_is_character_device)) break;
        const platform::read_result got =
            platform::read_input(b.input + b.size, platform::block_size - b.size);
        if (got.error != 0) {
            r.error = got.error;
        } else if (got.count == 0) {
            r.ended = true;
        } else {
            r.total_read += got.count;
            b.size += apply_input_rules(b.input + b.size, got.count, r.ended);
        }
    }
    if (b.size >= 2) r.last_two = {b.input[b.size - 2], b.input[b.size - 1]};
    else if (b.size == 1) r.last_two = {r.last_two.last, b.input[0]};
}
