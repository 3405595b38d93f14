// The driver: read a block, apply the input rules, translate it, write it,
// until the input ends. Where processors allow, whole blocks are handed to
// workers that translate and write them in order while the next is read.
#include "run_filter.h"

#include <cstring>

#include "banner.h"
#include "block.h"
#include "input_rules.h"
#include "platform.h"
#include "worker_pool.h"

namespace {
block blocks[pool_buffers];

void write_error_text(const char* text) { platform::write_error_text(text, std::strlen(text)); }

// Adds text to the message, as far as it fits.
void append(char (&message)[256], std::size_t& used, const char* text) {
    for (; *text != '\0' && used + 1 < sizeof message; ++text) message[used++] = *text;
    message[used] = '\0';
}

int fail(const char* what, int error) {
    // One line, "verlix: cannot ...: reason", ending in CR LF as all output does.
    char message[256];
    std::size_t used = 0;
    append(message, used, "verlix: ");
    append(message, used, what);
    append(message, used, platform::error_text(error));
    if (used > sizeof message - 3) used = sizeof message - 3;
    message[used] = '\0';
    append(message, used, "\r\n");
    write_error_text(message);
    platform::finish();
    return 1;
}

// Whether the output goes on as soon as there is any, read by read: a
// character device (a terminal, a printer) is watched by its reader, and
// input that is not there yet may be a while coming (typed lines, a live
// pipe). Otherwise a block is filled before it is written.
bool write_before_reading_more(bool output_is_character_device) {
    return output_is_character_device || platform::input_would_wait();
}

// Where the reading of standard input stands.
struct reader {
    verlix_state last_two;  // the two characters before the next block
    std::size_t total_read;  // bytes read so far, before the input rules
    bool ctrl_z;
    int error;
};

// Threads start once the input has brought a block's worth: a shorter text
// is done sooner than threads are set up.
bool worth_workers(const reader& r) { return r.total_read >= platform::block_size; }

// One worker for each processor, up to the most; on one processor the
// main thread does everything. (The main thread mostly waits on reads, so
// on two processors two workers, one translating while the other writes,
// keep up where one could not.)
int worker_count() {
    const int processors = platform::processors_available();
    if (processors < 2) return 0;
    return processors < platform::most_workers ? processors : platform::most_workers;
}

enum class input_state { more, ended, failed };

// Fills b with input, the rules applied, until it is full or there is a
// reason to write what it holds now.
input_state fill(block& b, reader& r, bool output_is_character_device) {
    b.before = r.last_two;
    b.size = 0;
    input_state state = input_state::more;
    while (b.size < platform::block_size) {
        if (b.size > 0 && write_before_reading_more(output_is_character_device)) break;
        const platform::read_result got =
            platform::read_input(b.input + b.size, platform::block_size - b.size);
        if (got.error != 0) {
            r.error = got.error;
            state = input_state::failed;
            break;
        }
        if (got.count == 0) {
            state = input_state::ended;
            break;
        }
        r.total_read += got.count;
        b.size += apply_input_rules(b.input + b.size, got.count, r.ctrl_z);
        if (r.ctrl_z) {
            state = input_state::ended;
            break;
        }
    }
    if (b.size >= 2) r.last_two = {b.input[b.size - 2], b.input[b.size - 1]};
    else if (b.size == 1) r.last_two = {r.last_two.last, b.input[0]};
    return state;
}
}  // namespace

int run_filter() {
    // The keyboard is set up first, so that Ctrl-Z works from the moment the
    // banner invites it.
    platform::start();
    write_error_text(banner);
    const bool output_is_character_device = platform::output_is_character_device();

    reader input{{0, 0}, 0, false, 0};
    int workers = 0;  // none until the input shows it is long
    bool workers_tried = false;
    block* b = &blocks[0];
    for (input_state state = input_state::more; state == input_state::more;) {
        state = fill(*b, input, output_is_character_device);
        if (b->size == 0) continue;
        if (!workers_tried && worth_workers(input)) {
            workers_tried = true;
            const int count = worker_count();
            if (count > 0 && start_workers(blocks, count)) workers = count;
        }
        if (workers == 0) {
            if (const int e = platform::write_output(b->output, translate(*b)))
                return fail("cannot write standard output: ", e);
        } else if ((b = hand_over()) == nullptr) {
            return fail("cannot write standard output: ", stop_workers());
        }
    }
    // What was read before a read error has been written; then the error.
    if (workers > 0)
        if (const int e = stop_workers()) return fail("cannot write standard output: ", e);
    if (input.error != 0) return fail("cannot read standard input: ", input.error);
    // A failure can still surface when the output is closed (a full disk on
    // a network file system, say).
    if (const int e = platform::close_output()) return fail("cannot write standard output: ", e);
    platform::finish();
    return 0;
}
