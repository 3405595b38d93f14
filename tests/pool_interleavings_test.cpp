// The workers under random pauses at every read, write, post and wait, so
// that the threads meet in many orders: the bytes are the model's, a
// failed write leaves a start of the output with nothing written after it,
// and every run ends (each within in_time's minute).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "banner.h"
#include "fake_platform.h"
#include "model.h"
#include "platform.h"

namespace {
using bytes = std::string;

// A text of up to max_size bytes, mostly prose-like, with every byte value
// now and then but no Ctrl-Z (which would end the input).
bytes random_text(std::mt19937& rng, std::size_t max_size) {
    static const bytes favoured = "ndktlhfpgrscmwNDKTLHFPGRSCMWeE \n\n\r\0\xFF,";
    std::uniform_int_distribution<std::size_t> size(0, max_size);
    bytes text(size(rng), ' ');
    for (char& c : text) {
        c = rng() % 2 ? favoured[rng() % favoured.size()] : static_cast<char>(rng() % 256);
        if (c == '\x1a') c = 'n';
    }
    return text;
}

// A run of random shape: reads of random sizes, one to all of the workers,
// any output and input kind, with the pauses seeded by round.
fake::setup random_setup(std::mt19937& rng, int round) {
    fake::setup s;
    s.input = random_text(rng, 40 * platform::block_size);
    std::uniform_int_distribution<std::size_t> read(1, 2 * platform::block_size);
    s.reads = {read(rng), read(rng), read(rng)};
    s.processors = 2 + static_cast<int>(rng() % 3);
    s.threads_to_be_had = 1 + static_cast<int>(rng() % 3);
    s.character_device = rng() % 4 == 0;
    s.input_waits = rng() % 3 == 0;
    s.jitter = static_cast<unsigned>(round) + 1;
    return s;
}

// A run of two blocks up to the given number, the first read whole before
// the workers start, on up to the given workers.
fake::setup short_run(std::mt19937& rng, int round, std::size_t blocks, int workers) {
    fake::setup s;
    s.input =
        random_text(rng, (blocks - 1) * platform::block_size) + bytes(platform::block_size, 'd');
    s.reads = {platform::block_size, 1 + rng() % (2 * platform::block_size)};
    s.processors = 3;
    s.threads_to_be_had = workers;
    s.jitter = static_cast<unsigned>(round) + 1;
    return s;
}

TEST(Interleavings, TheModelsBytesInAnyOrderOfTheThreads) {
    std::mt19937 rng(36);
    for (int round = 0; round < 300; ++round) {
        const fake::setup s = random_setup(rng, round);
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(s.input))
            << "round " << round << ", " << got.threads_started << " workers";
        ASSERT_EQ(got.status, 0) << "round " << round;
        ASSERT_EQ(got.reads_after_end, 0u) << "round " << round;
    }
}

// The k-th write fails, those after it would succeed: exactly k + 1 writes
// are made, what was written is a start of the output, and the one message
// is the write's.
TEST(Interleavings, AFailedWriteIsTheLastInAnyOrderOfTheThreads) {
    std::mt19937 rng(3636);
    const bytes message =
        bytes(banner) + "verlix: cannot write standard output: No space left on device\r\n";
    int failed_runs = 0;
    for (int round = 0; round < 300; ++round) {
        fake::setup s = random_setup(rng, round);
        s.input += bytes(2 * platform::block_size, 'a');  // workers start
        const bytes whole = model::translate(s.input);
        s.failing_write = rng() % 12;
        const fake::outcome got = fake::run(s);
        std::size_t writes = 0;
        for (const fake::event& e : got.events) writes += e.kind == fake::event::write;
        ASSERT_EQ(got.output, whole.substr(0, got.output.size())) << "round " << round;
        if (writes <= s.failing_write) {  // the output was all written before
            ASSERT_EQ(got.output, whole) << "round " << round;
            ASSERT_EQ(got.status, 0) << "round " << round;
            continue;
        }
        ++failed_runs;
        ASSERT_EQ(writes, s.failing_write + 1)
            << "round " << round << ", " << got.threads_started << " workers";
        ASSERT_LT(got.output.size(), whole.size()) << "round " << round;
        ASSERT_EQ(got.status, 1) << "round " << round;
        ASSERT_EQ(got.messages, message) << "round " << round;
    }
    EXPECT_GT(failed_runs, 100);
}

// Many short runs, of two to four blocks, on two or three workers, where
// the last hand-over meets the writer's last look: a block left ready but
// unwritten shows as a short output, or as a reader that waits for ever
// for its buffer.
TEST(Interleavings, ShortRunsEndWithEverythingWritten) {
    std::mt19937 rng(3600);
    for (int round = 0; round < 4000; ++round) {
        const fake::setup s = short_run(rng, round, 4, 2 + static_cast<int>(rng() % 2));
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(s.input))
            << "round " << round << ", " << got.threads_started << " workers";
        ASSERT_EQ(got.status, 0) << "round " << round;
    }
}

// One worker alone, beside the main thread: it reads on into the free
// buffers while the main thread writes the first block, and may come to
// wait for that block's buffer, its wait meeting the write. Every run
// ends, with the model's bytes.
TEST(Interleavings, OneWorkerIsWokenWhenItsBufferComesFree) {
    std::mt19937 rng(3601);
    for (int round = 0; round < 4000; ++round) {
        const fake::setup s = short_run(rng, round, 2 + round % 4, 1);
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(s.input)) << "round " << round;
        ASSERT_EQ(got.threads_started, 1) << "round " << round;
    }
}

// A slow output (a file on a busy disk, say), so that blocks wait to be
// written: where the next block is ready, each write ends at a multiple of
// write_alignment, with what comes after it written with that block.
// Without the holding back, one write in write_alignment would end there.
// Not every block finds the next one ready (about half do: with three
// workers the reader, once it sleeps, waits for two slots of three): a
// quarter is asked. On
// one processor, where the next read does not wait, every write but the
// last ends there.
TEST(Interleavings, WritesEndAtTheAlignmentWhereTheNextBlockIsReady) {
    std::mt19937 rng(3603);
    for (int round = 0; round < 24; ++round) {
        const bool alone = round < 4;
        fake::setup s;
        // Where a block's output is shorter than the alignment, what would
        // be held back is not: the text alone has no such block.
        s.input = alone ? bytes(60 * platform::block_size, 'd')
                        : random_text(rng, 30 * platform::block_size) +
                              bytes(30 * platform::block_size, 'd');
        s.reads = {2 * platform::block_size};  // reads far quicker than the writes
        s.processors = alone ? 1 : 3;
        s.threads_to_be_had = 2 + round % 2;
        s.write_us = alone ? 0 : 500;
        if (round % 2 == 1) s.jitter = static_cast<unsigned>(round);
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(s.input)) << "round " << round;
        std::size_t writes = 0, aligned = 0, end = 0;
        for (const fake::event& e : got.events) {
            if (e.kind != fake::event::write) continue;
            end += e.size;
            ++writes;
            if (end % platform::write_alignment == 0) ++aligned;
        }
        if (alone)
            EXPECT_EQ(aligned + 1, writes) << "round " << round;
        else
            EXPECT_GE(4 * aligned, writes) << "round " << round << ": " << aligned << " of " << writes;
    }
}

// A post or a wait of the first twelve fails, with the threads in other
// orders: the program ends with the one message and status 1, and what was
// written is a start of the output, whoever was writing then.
TEST(Interleavings, AFailedTurnEndsTheProgramInAnyOrderOfTheThreads) {
    const bytes text = bytes(20, 'x') + "The world and the band.\n";
    std::mt19937 rng(3602);
    for (int round = 0; round < 48; ++round) {
        fake::setup s;
        for (int line = 0; line < 200; ++line) s.input += text.substr(rng() % 20);
        s.reads = {1 + rng() % (2 * platform::block_size)};
        s.processors = 3;
        s.threads_to_be_had = 1 + round % 3;
        const bool post = round % 2 == 0;
        (post ? s.failing_post : s.failing_wait) = 1 + round / 4;
        s.jitter = static_cast<unsigned>(round) + 1;
        s.whole_output = model::translate(s.input);
        const std::string reason = std::strerror(post ? EOVERFLOW : EINVAL);
        EXPECT_EXIT(fake::run(s), testing::ExitedWithCode(1),
                    "^\\[banner\\]verlix: cannot pass a turn between threads: " + reason +
                        "\\[CR LF\\]\\[output: a start of the whole\\]")
            << "round " << round;
    }
}
}  // namespace
