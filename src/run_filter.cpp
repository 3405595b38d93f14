#include "run_filter.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "background_writer.h"
#include "banner.h"
#include "filter_chunk.h"
#include "keyboard.h"
#include "raw_io.h"
#include "text_mode.h"
#include "translation_share.h"

namespace {
// Reads of this size, and output held until a block of this size is ready
// (unless standard output is a character device).
constexpr std::size_t read_size = std::size_t{256} * 1024;
constexpr std::size_t output_block = std::size_t{256} * 1024;
constexpr std::size_t block_capacity = output_block + max_filtered_pieces_size(read_size);
constexpr std::size_t output_pipe_size = std::size_t{1024} * 1024;

// One input buffer and one output buffer for each block in flight.
constexpr int slots = background_writer::blocks_in_flight;
unsigned char input_line[slots][read_size];
unsigned char output_buffers[slots][block_capacity];

// Writes text to standard error under the output rules; failures there have
// nowhere to be reported and are ignored.
void write_error_text(const char* text) {
    unsigned char expanded[1024];
    const std::size_t n = std::strlen(text);
    const std::size_t len = expand_newlines(
        reinterpret_cast<const unsigned char*>(text),
        n < sizeof expanded / 2 ? n : sizeof expanded / 2, expanded);
    write_all(STDERR_FILENO, expanded, len);
}

int fail(const char* what, int error) {
    char message[256];
    std::snprintf(message, sizeof message, "verlix: %s%s\n", what, std::strerror(error));
    write_error_text(message);
    release_keyboard();
    return 1;
}

// A terminal, a printer or the null device sees each piece of translated
// text before the next read waits for more input.
bool is_character_device(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

// A pipe that holds several blocks lets the reader at the other end drain
// one block while the next is being translated, instead of the two sides
// taking turns. Where the system refuses, the pipe stays as it was.
void widen_output_pipe() {
#ifdef F_SETPIPE_SZ
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode) &&
        fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < static_cast<int>(output_pipe_size))
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(output_pipe_size));
#endif
}
}  // namespace

int run_filter() {
    // Past a file size limit, a write should fail and be reported like any
    // other write error, not end the program before it can say so.
    signal(SIGXFSZ, SIG_IGN);
    // The keyboard is set up first, so that Ctrl-Z works from the moment the
    // banner invites it.
    take_keyboard();
    write_error_text(banner);
    const bool unbuffered = is_character_device(STDOUT_FILENO);
    widen_output_pipe();

    filter_state state;
    // Blocks, each with its input buffer: while the other threads work on
    // the blocks before, the next is filled.
    output_pieces blocks[slots] = {{output_buffers[0], block_capacity},
                                   {output_buffers[1], block_capacity},
                                   {output_buffers[2], block_capacity}};
    int current = 0;
    // The writing thread starts with the first long read or full block, so
    // a short text needs none.
    std::optional<background_writer> writer;
    bool writer_tried = false;
    auto start_writer = [&] {
        if (writer_tried) return;
        writer_tried = true;
        // One thread for each processor, up to three: reading, translating
        // and writing can then all go on at once.
        const int processors = processors_available();
        if (processors < 2 || !writer.emplace(STDOUT_FILENO).launch(processors >= 3))
            writer.reset();
    };
    // With other threads, part of each long read is left to them.
    translation_share share(share_parts / 2);
    // Writes what is held, after the blocks handed over before it.
    auto write_held = [&]() -> int {
        if (writer)
            if (const int e = writer->finish()) return e;
        output_pieces& block = blocks[current];
        const int e = write_pieces(STDOUT_FILENO, block);
        block.clear();
        return e;
    };
    while (!state.input_ended) {
        unsigned char* const input = input_line[current];
        output_pieces& block = blocks[current];
        const ssize_t got = read_some(STDIN_FILENO, input, read_size);
        if (got < 0) {
            const int read_error = errno;
            // What was read before the error still goes out.
            if (const int e = write_held()) return fail("cannot write standard output: ", e);
            return fail("cannot read standard input: ", read_error);
        }
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        if (n >= split_size) start_writer();
        filter_into(state, input, n, block,
                    writer && n >= split_size ? share.parts() : share_parts);
        // Output for a character device goes on after every read; other
        // output is gathered into blocks. A block with a pending part goes
        // on at once: its input buffer is still needed.
        const bool pending = block.has_pending();
        if (!unbuffered && !pending && block.fits(max_filtered_pieces_size(read_size))) continue;
        if (!unbuffered) start_writer();
        // A short read for a character device (a typed line) is written
        // here and now; everything else goes to the other threads if any.
        if (writer && (pending || !unbuffered)) {
            share.adjust(writer->behind());
            if (const int e = writer->submit(block))
                return fail("cannot write standard output: ", e);
            current = (current + 1) % slots;
            blocks[current].clear();
        } else if (const int e = write_held()) {
            return fail("cannot write standard output: ", e);
        }
    }
    if (const int e = write_held()) return fail("cannot write standard output: ", e);
    // A failure can still surface when the output is closed (a full disk on
    // a network file system, say). Nothing written and no descriptor at all
    // is not a failure.
    if (close(STDOUT_FILENO) < 0 && errno != EBADF && errno != EINTR)
        return fail("cannot write standard output: ", errno);
    release_keyboard();
    return 0;
}
