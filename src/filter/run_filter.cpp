// The driver: read a block, apply the input rules, translate it, write it,
// until the input ends. Where processors allow, workers take over: each
// reads a block in its turn, translates it, and writes it in its turn.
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
// main thread does everything. (With workers, the main thread only waits
// for them to end.)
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

// The reading state and the output kind, shared by whoever reads next:
// the main thread, or the workers in their turns.
reader input;
bool output_is_character_device;

bool fill_next(block& b) {
    return fill(b, input, output_is_character_device) == input_state::more;
}
}  // namespace

int run_filter() {
    // The keyboard is set up first, so that Ctrl-Z works from the moment the
    // banner invites it.
    platform::start();
    write_error_text(banner);
    output_is_character_device = platform::output_is_character_device();
    input = {{0, 0}, 0, false, 0};

    bool workers_tried = false;
    block& b = blocks[0];
    for (bool more = true; more;) {
        more = fill_next(b);
        if (b.size == 0) continue;
        if (!workers_tried && worth_workers(input)) {
            workers_tried = true;
            int e = 0;
            if (const int count = worker_count();
                count > 0 && run_workers(blocks, count, more, fill_next, e)) {
                if (e != 0) return fail("cannot write standard output: ", e);
                break;
            }
        }
        if (const int e = platform::write_output(b.output, translate(b)))
            return fail("cannot write standard output: ", e);
    }
    // What was read before a read error has been written; then the error.
    if (input.error != 0) return fail("cannot read standard input: ", input.error);
    // A failure can still surface when the output is closed (a full disk on
    // a network file system, say).
    if (const int e = platform::close_output()) return fail("cannot write standard output: ", e);
    platform::finish();
    return 0;
}
