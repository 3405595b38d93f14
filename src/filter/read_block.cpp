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

// The last two characters of b once its carriage returns are dropped, with
// those before it where it keeps fewer than two.
verlix_state last_two_kept(const block& b, verlix_state before) {
    unsigned char kept[2] = {};
    int found = 0;
    for (std::size_t i = b.size; i > 0 && found < 2; --i)
        if (b.input[i - 1] != carriage_return) kept[found++] = b.input[i - 1];
    if (found == 2) return {kept[1], kept[0]};
    if (found == 1) return {before.last, kept[0]};
    return before;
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
            b.size += cut_at_end_of_file_mark(b.input + b.size, got.count, r.ended);
        }
    }
    r.last_two = last_two_kept(b, r.last_two);
}
