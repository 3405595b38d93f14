// The program's driver, run on an in-memory platform with small blocks: the
// input rules, the translation across reads and blocks, the workers, when
// output goes out, and the errors, all judged by the plain model.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "banner.h"
#include "fake_platform.h"
#include "in_time.h"
#include "input_rules.h"
#include "model.h"
#include "platform.h"
#include "read_block.h"
#include "worker_pool.h"

namespace {
using bytes = std::string;
constexpr std::size_t block = platform::block_size;

struct example {
    bytes input;
    bytes expected;
};

// Test names and failure messages show the input, escaped.
void PrintTo(const example& e, std::ostream* os) { *os << testing::PrintToString(e.input); }

fake::outcome run(const bytes& input, std::vector<std::size_t> reads, int processors = 1) {
    fake::setup s;
    s.input = input;
    s.reads = std::move(reads);
    s.processors = processors;
    return fake::run(s);
}

class InputRules : public testing::TestWithParam<example> {};

// Every cut into two reads, single bytes and uneven reads, with and without
// workers, give the same bytes; so does input that would wait, where each
// read is a block of its own.
TEST_P(InputRules, AnyCutIntoReads) {
    const bytes& input = GetParam().input;
    std::vector<std::vector<std::size_t>> cuts = {{input.size() + 1}, {1}, {2, 3, 1, 5}};
    for (std::size_t cut = 1; cut < input.size(); ++cut) cuts.push_back({cut, input.size()});
    for (const bool input_waits : {false, true})
        for (const int processors : {1, 3})
            for (const auto& reads : cuts) {
                fake::setup s;
                s.input = input;
                s.reads = reads;
                s.processors = processors;
                s.input_waits = input_waits;
                const fake::outcome got = fake::run(s);
                ASSERT_EQ(got.output, GetParam().expected)
                    << "first read " << reads[0] << ", processors " << processors
                    << (input_waits ? ", input that waits" : "");
                ASSERT_EQ(got.status, 0);
            }
}

// Typed slowly: each read a block of its own, some of a single letter, and
// the ending still seen across them.
TEST(Driver, OneByteBlocksKeepTheLettersBefore) {
    for (const int processors : {1, 3}) {
        fake::setup s;
        s.input = "the band \n";
        s.reads = {6, 1, 1, 2};  // "the ba", "n", "d", " \n"
        s.input_waits = true;
        s.processors = processors;
        const fake::outcome got = fake::run(s);
        EXPECT_EQ(got.output, "the bandee \r\n") << processors << " processors";
        std::size_t writes = 0;
        for (const fake::event& e : got.events) writes += e.kind == fake::event::write;
        EXPECT_EQ(writes, 4u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, InputRules, testing::Values(
    example{"", ""},
    example{"hand\n", "handee\r\n"},
    example{"hand", "hand"},  // no boundary follows: no suffix
    example{"hello world\r\nPull the rolling rock around\r\n",
            "herro wolrdee\r\nPurree the lorring lockee aloundee\r\n"},
    example{"ha\rnd ", "handee "},    // CR vanishes inside a word too
    example{"one\rtwo\r", "onetwo"},  // CR-only line ends join lines
    example{"\r\r\n", "\r\n"},
    example{"abc\x1a" "def\n", "abc"},  // Ctrl-Z ends the input for good
    example{"\x1a" "hand\n", ""},
    example{"hand\n\x1a" "more\n", "handee\r\n"},
    example{"ban\x1a", "ban"},
    example{bytes("ban\0d more\nnext line\n", 21), bytes("ban\0d mole\r\nnext rine\r\n", 23)},
    example{bytes("nd\0", 3), bytes("ndee\0", 5)},
    example{"CR\rLF\nwo\rrld\rs \x1a\r\n", "CLRFEE\r\nwolrds "},
    // Long enough for several blocks, so the workers take part.
    example{bytes(300, 'a') + "nd\r\n" + bytes(150, ' ') + "world\r\r\nX",
            bytes(300, 'a') + "ndee\r\n" + bytes(150, ' ') + "wolrdee\r\nX"}));

TEST(InputRules, InPlace) {
    unsigned char text[] = "a\rb\r\rc\x1a" "d\re";
    bool ended = false;
    const std::size_t n = apply_input_rules(text, sizeof text - 1, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(bytes(text, text + n), "abc");
}

TEST(Driver, BannerFirstAndNothingElseOnStandardError) {
    const fake::outcome got = run("hand\n", {100});
    EXPECT_EQ(got.messages, banner);
    EXPECT_TRUE(got.started);
    EXPECT_TRUE(got.finished);
}

// Standard input and output one file: refused where anything is left to
// read, before a byte is read or written, with one line after the banner;
// run as ever where the input stands at the file's end or past it.
TEST(Driver, InputThatIsAlsoTheOutput) {
    const struct {
        unsigned long long position, size;
        bool refused;
    } cases[] = {{0, 6, true}, {5, 6, true}, {6, 6, false}, {7, 6, false}, {0, 0, false}};
    for (const auto& c : cases) {
        fake::setup s;
        s.input = "hand\n";
        s.one_file = true;
        s.input_position = c.position;
        s.file_size = c.size;
        const fake::outcome got = fake::run(s);
        const std::string where =
            "at " + std::to_string(c.position) + " of " + std::to_string(c.size);
        if (c.refused) {
            EXPECT_EQ(got.status, 1) << where;
            EXPECT_EQ(got.messages, bytes(banner) +
                                        "verlix: cannot read standard input: input "
                                        "file is output file\r\n")
                << where;
            EXPECT_TRUE(got.events.empty()) << where;
            EXPECT_TRUE(got.finished) << where;
        } else {
            EXPECT_EQ(got.status, 0) << where;
            EXPECT_EQ(got.output, "handee\r\n") << where;
            EXPECT_EQ(got.messages, banner) << where;
        }
    }
}

TEST(Driver, NothingIsReadAfterCtrlZ) {
    const fake::outcome got = run("go\x1a" + bytes(5000, 'x'), {3, 1000});
    EXPECT_EQ(got.output, "go");
    ASSERT_EQ(got.events.size(), 2u);  // the read with the Ctrl-Z, then the write
    EXPECT_EQ(got.events[0].kind, fake::event::read);
}

// Lines of any length translate as if read whole.
struct long_line {
    const char* name;
    bytes input;
    std::vector<std::size_t> reads;
};

class LongLines : public testing::TestWithParam<long_line> {};

TEST_P(LongLines, TranslateAsIfWhole) {
    for (const int processors : {1, 2, 4}) {
        const fake::outcome got = run(GetParam().input, GetParam().reads, processors);
        ASSERT_EQ(got.output, model::translate(GetParam().input)) << processors << " processors";
    }
}

bytes repeated(const bytes& word, int times) {
    bytes s;
    for (int i = 0; i < times; ++i) s += word;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Lines, LongLines, testing::Values(
    long_line{"ThreeHundredBands", repeated("band ", 300) + "\n", {999}},
    long_line{"EndingAtTheEndOfARead", bytes(997, 'a') + "nd\n", {999}},
    long_line{"EndingAndNewlineInOneRead", bytes(996, 'a') + "nd\n", {999}},
    long_line{"EndingAtEveryBlockEnd", repeated(bytes(block - 3, 'x') + "nd ", 20), {block}},
    long_line{"ManyBlocksInUnevenReads", repeated("roll ", 40000) + "\n", {70001, 12345}}),
    [](const testing::TestParamInfo<long_line>& i) { return i.param.name; });

// Random text with every byte value, cut into random reads, on any number
// of processors and whatever the output: the model's bytes every time.
TEST(Driver, RandomTextRandomReadsAnyWorkers) {
    std::mt19937 rng(20261222);
    static const bytes favoured = "ndktlhfpgrscmwNDKTLHFPGRSCMWeE \n\n\r\0\x1a\xFF,";
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<std::size_t> size(0, 3000), read(1, 300);
        std::uniform_int_distribution<int> kind(0, 19), any(0, 255),
            pick(0, static_cast<int>(favoured.size()) - 1);
        bytes text(size(rng), ' ');
        for (char& c : text) {
            const int k = kind(rng);
            // A Ctrl-Z now and then, not so often that nothing follows it.
            c = k < 10 ? favoured[static_cast<std::size_t>(pick(rng))] : static_cast<char>(any(rng));
            if (c == '\x1a' && kind(rng) != 0) c = 'n';
        }
        fake::setup s;
        s.input = text;
        s.reads = {read(rng), read(rng), read(rng)};
        s.processors = 1 + round % 5;
        s.character_device = round % 7 == 0;
        s.input_waits = round % 3 == 0;
        s.threads_to_be_had = round % 11 == 0 ? 1 : 100;
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(text)) << "round " << round;
        ASSERT_EQ(got.status, 0);
        ASSERT_EQ(got.reads_after_end, 0u);
    }
}

// When output goes out. Typed lines and a live pipe: what was read is
// written before the next read. A character device: the same. A file or a
// fast pipe: reads gather into whole blocks.
struct flushing {
    const char* name;
    bool character_device;
    bool input_waits;
    bool write_after_every_read;
};

class WhenOutputGoesOut : public testing::TestWithParam<flushing> {};

// Live input that comes in whole blocks (a program that writes in bursts):
// each block is written whole before the next read, which may wait. To a
// file, where the input flows, the end of a block may be held back for the
// next one's write; not here.
TEST(WhenOutputGoesOutOnOneThread, LiveInputInWholeBlocksIsWrittenBeforeTheNextRead) {
    fake::setup s;
    s.input = repeated("the band \n", 60);
    s.reads = {block};
    s.input_waits = true;
    const fake::outcome got = fake::run(s);
    EXPECT_EQ(got.output, model::translate(s.input));
    std::size_t read = 0, written = 0;
    for (const fake::event& e : got.events) {
        if (e.kind == fake::event::write) written += e.size;
        if (e.kind != fake::event::read) continue;
        EXPECT_EQ(written, model::translate(s.input.substr(0, read)).size()) << "before a read at " << read;
        read += e.size;
    }
}

TEST_P(WhenOutputGoesOut, OnOneThread) {
    fake::setup s;
    s.input = repeated("a line of text\n", 40);
    s.reads = {15};
    s.character_device = GetParam().character_device;
    s.input_waits = GetParam().input_waits;
    const fake::outcome got = fake::run(s);
    EXPECT_EQ(got.output, model::translate(s.input));
    std::size_t reads = 0, writes = 0;
    bool read_since_write = false, two_reads_without_a_write = false;
    for (const fake::event& e : got.events) {
        if (e.kind == fake::event::read && e.size > 0) {
            two_reads_without_a_write = two_reads_without_a_write || read_since_write;
            read_since_write = true;
            ++reads;
        } else if (e.kind == fake::event::write) {
            read_since_write = false;
            ++writes;
        }
    }
    EXPECT_EQ(!two_reads_without_a_write, GetParam().write_after_every_read);
    if (!GetParam().write_after_every_read) {
        EXPECT_EQ(writes, (s.input.size() + block - 1) / block);  // whole blocks
    } else {
        EXPECT_EQ(writes, reads);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WhenOutputGoesOut, testing::Values(
    flushing{"FileOrFastPipe", false, false, false},
    flushing{"LiveInput", false, true, true},
    flushing{"CharacterDevice", true, false, true},
    flushing{"CharacterDeviceAndLiveInput", true, true, true}),
    [](const testing::TestParamInfo<flushing>& i) { return i.param.name; });

// Workers start only once the input has brought a block's worth, one per
// processor up to the most, however the reads come and wherever the output
// goes; where threads cannot be had, the main thread does it all.
struct worker_case {
    const char* name;
    std::size_t text_size;
    int processors;
    int threads_to_be_had;
    int threads_started;
    std::size_t read_size = 1 << 20;
    bool character_device = false;
    int semaphores_to_be_had = 100;
};

class Workers : public testing::TestWithParam<worker_case> {};

TEST_P(Workers, StartWhereTheyPayOff) {
    fake::setup s;
    s.input = bytes(GetParam().text_size, 'l');
    s.input.back() = '\n';
    s.processors = GetParam().processors;
    s.threads_to_be_had = GetParam().threads_to_be_had;
    s.reads = {GetParam().read_size};
    s.character_device = GetParam().character_device;
    s.semaphores_to_be_had = GetParam().semaphores_to_be_had;
    const fake::outcome got = fake::run(s);
    EXPECT_EQ(got.output, model::translate(s.input));
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.threads_started, GetParam().threads_started);
}

INSTANTIATE_TEST_SUITE_P(Counts, Workers, testing::Values(
    worker_case{"ShortTextNone", block - 1, 8, 100, 0},
    worker_case{"OneProcessorNone", 10 * block, 1, 100, 0},
    worker_case{"TwoProcessorsTwo", 10 * block, 2, 100, 2},
    worker_case{"ManyProcessorsTheMost", 10 * block, 64, 100, platform::most_workers},
    worker_case{"NoThreadToBeHad", 10 * block, 4, 0, 0},
    worker_case{"TooFewThreads", 10 * block, 4, 1, 1},
    worker_case{"SmallReadsToACharacterDevice", 10 * block, 4, 100, 3, 10, true},
    worker_case{"ShortTextInSmallReads", block - 1, 4, 100, 0, 10, true},
    // The turns need two semaphores; short of them, no worker starts.
    worker_case{"NoSemaphoreToBeHad", 10 * block, 3, 100, 0, 1 << 20, false, 0},
    worker_case{"TooFewSemaphores", 10 * block, 3, 100, 0, 1 << 20, false, 1}),
    [](const testing::TestParamInfo<worker_case>& i) { return i.param.name; });

// Where the pool cannot be set up, for want of a thread or of a semaphore,
// it is not tried again for each block that follows: once in a run.
TEST(Workers, TriedOnceWhereNoneCanBeHad) {
    for (const bool short_of_semaphores : {false, true}) {
        fake::setup s;
        s.input = repeated("hand\n", 2 * block);  // 10 blocks
        s.processors = 4;
        s.threads_to_be_had = short_of_semaphores ? 100 : 0;
        s.semaphores_to_be_had = short_of_semaphores ? 0 : 100;
        const fake::outcome got = fake::run(s);
        EXPECT_EQ(got.output, model::translate(s.input));
        EXPECT_EQ(got.threads_started, 0);
        EXPECT_EQ(short_of_semaphores ? got.semaphore_attempts : got.thread_attempts, 1)
            << (short_of_semaphores ? "no semaphore" : "no thread") << " to be had";
    }
}

// Live input, a line a read with the input waiting after each: once the
// workers have started, the worker that reads a line keeps the reading turn
// and goes on alone, so the waits do not grow with the lines; and no wait
// watches before the input has ended, since the next line may be a long
// while coming. How the workers' first turns fall against the main
// thread's first write is up to the scheduler: a worker may wait once more
// at the start for a buffer, so the counts may differ by one a worker, but
// not by the sixty lines more.
TEST(Turns, LiveInputStaysWithTheWorkerThatReadsIt) {
    std::vector<std::size_t> waits;
    for (const int lines : {20, 80}) {
        fake::setup s;
        s.input = repeated("hand\n", 20 + lines);  // the first 20 lines before workers start
        s.reads = {5};
        s.input_waits = true;
        s.processors = 3;
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(s.input));
        ASSERT_EQ(got.threads_started, 3);
        bool ended = false;
        for (const fake::event& e : got.events) {
            ended = ended || (e.kind == fake::event::read && e.size == 0);
            ASSERT_FALSE(e.kind == fake::event::watch && !ended) << lines << " lines";
        }
        waits.push_back(got.waits);
    }
    EXPECT_LE(waits[1], waits[0] + 3) << "20 lines: " << waits[0] << " waits; 80: " << waits[1];
}

// Input that is there at once (a file, a pipe with more in it): every wait
// for a reading turn watches before it sleeps, since the turn comes within
// moments. Whatever the output, no thread waits, or watches, to write: the
// one writing writes every block that is ready.
TEST(Turns, WatchedWhereTheyComeSoon) {
    for (const bool character_device : {false, true}) {
        fake::setup s;
        s.input = repeated("The band.\n", 100);
        s.reads = {block};
        s.processors = 3;
        s.character_device = character_device;
        const fake::outcome got = fake::run(s);
        ASSERT_EQ(got.output, model::translate(s.input));
        std::size_t reads = 0, watches = 0;
        for (const fake::event& e : got.events) {
            reads += e.kind == fake::event::read;
            watches += e.kind == fake::event::watch;
        }
        // Each read but the main thread's first is a worker's reading turn;
        // each block is written, none after a watch of its own.
        const std::size_t reading_turns = reads - 1, blocks = reads;
        EXPECT_GE(watches, reading_turns) << character_device;
        EXPECT_LT(watches, reading_turns + blocks) << character_device;
    }
}

// Failures: one line on standard error after the banner, status 1, and what
// was written is an exact start of the right output.
struct failure {
    const char* name;
    long read_error_after;
    long write_error_after;
    int close_error;
    const char* message;
};

class Failures : public testing::TestWithParam<failure> {};

TEST_P(Failures, ReportedOnceWithStatusOne) {
    const bytes text = repeated("The world and the band.\n", 200);
    for (const int processors : {1, 3}) {
        fake::setup s;
        s.input = text;
        s.reads = {50, 300, 7};
        s.processors = processors;
        s.read_error_after = GetParam().read_error_after;
        s.write_error_after = GetParam().write_error_after;
        s.close_error = GetParam().close_error;
        const fake::outcome got = fake::run(s);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.messages, bytes(banner) + GetParam().message);
        EXPECT_TRUE(got.finished);
        const bytes whole = model::translate(text);
        if (GetParam().read_error_after >= 0) {
            // Everything read before the error is written.
            EXPECT_EQ(got.output,
                      model::translate(text.substr(0, static_cast<std::size_t>(
                                                           GetParam().read_error_after))));
        } else {
            EXPECT_EQ(got.output, whole.substr(0, got.output.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, Failures, testing::Values(
    failure{"ReadAtOnce", 0, -1, 0, "verlix: cannot read standard input: Input/output error\r\n"},
    failure{"ReadPartWay", 1234, -1, 0,
            "verlix: cannot read standard input: Input/output error\r\n"},
    failure{"WriteAtOnce", -1, 0, 0,
            "verlix: cannot write standard output: No space left on device\r\n"},
    failure{"WritePartWay", -1, 2000, 0,
            "verlix: cannot write standard output: No space left on device\r\n"},
    failure{"Close", -1, -1, EIO, "verlix: cannot write standard output: Input/output error\r\n"}),
    [](const testing::TestParamInfo<failure>& i) { return i.param.name; });

// Once a write has failed, the input is left alone: a long one, or one
// that never ends, is not read through for nothing.
TEST(Failures, NoMoreIsReadOnceAWriteFails) {
    for (const int processors : {1, 2, 3}) {
        fake::setup s;
        s.input = bytes(200 * block, 'x');
        s.processors = processors;
        s.write_error_after = 0;
        const fake::outcome got = fake::run(s);
        EXPECT_EQ(got.status, 1);
        std::size_t read = 0;
        for (const fake::event& e : got.events)
            if (e.kind == fake::event::read) read += e.size;
        // At most the block being written and one in each other worker.
        EXPECT_LE(read, static_cast<std::size_t>(platform::most_workers) * block)
            << processors << " processors";
    }
}

// A write that fails once, in a worker's turn, while later writes would
// succeed: no worker writes after it, so what was written is the blocks
// before it, with no hole; and every worker ends.
TEST(Failures, NoWriteAfterOneThatFailed) {
    const bytes text = repeated("The world and the band.\n", 200);
    const bytes whole = model::translate(text);
    for (const int processors : {2, 3})
        for (const std::size_t failing : {1u, 2u, 5u}) {
            fake::setup s;
            s.input = text;
            s.reads = {50, 300, 7};
            s.processors = processors;
            s.failing_write = failing;
            const fake::outcome got = fake::run(s);
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.messages,
                      bytes(banner) +
                          "verlix: cannot write standard output: No space left on device\r\n");
            ASSERT_GT(got.threads_started, 1);
            std::size_t writes = 0;
            for (const fake::event& e : got.events) writes += e.kind == fake::event::write;
            EXPECT_EQ(writes, failing + 1) << processors << " processors, write " << failing;
            EXPECT_EQ(got.output, whole.substr(0, got.output.size()))
                << processors << " processors, write " << failing;
            EXPECT_LT(got.output.size(), whole.size());
        }
}

// A write error is reported rather than a read error that follows it: on
// one processor, a read error within the first block, before it is
// written; with workers, the first write fails while the others read on,
// and the read error comes in the third block.
struct write_then_read_error {
    int processors;
    long read_error_after;
    long write_error_after;
    std::size_t failing_write;
};

TEST(Failures, WriteErrorBeforeAReadError) {
    const write_then_read_error cases[] = {
        {1, 50, 5, static_cast<std::size_t>(-1)},
        {3, static_cast<long>(2 * block + 20), -1, 0},
    };
    for (const write_then_read_error& c : cases) {
        fake::setup s;
        s.input = repeated("hand ", 100);
        s.reads = {10};
        s.processors = c.processors;
        s.read_error_after = c.read_error_after;
        s.write_error_after = c.write_error_after;
        s.failing_write = c.failing_write;
        const fake::outcome got = fake::run(s);
        EXPECT_EQ(got.status, 1) << c.processors << " processors";
        EXPECT_EQ(got.messages,
                  bytes(banner) + "verlix: cannot write standard output: No space left on device\r\n")
            << c.processors << " processors";
        EXPECT_EQ(got.threads_started, c.processors > 1 ? c.processors : 0);
        EXPECT_EQ(got.output, model::translate(s.input).substr(0, got.output.size()));
    }
}

// The system fails a post or a wait (as it does not, to a semaphore set
// up right), at any turn: the program ends at once, with status 1 and the
// driver's one message, and what was written is a start of the output.
// (The fake platform writes what the program wrote to standard error as
// it ends; no thread is left waiting for ever, or the run would not end.)
// Post 1 is the main thread's, giving the first reading turn; after it
// come the passes of the reading turn, and the posts for a reader that
// waits for a buffer, with the waits for both. Input that waits has a
// worker keep the reading turn, and the others sleep through theirs,
// where the timing lets them. Once a turn has failed, nothing more is
// written (a failed wait leaves the turn to the others, though, and they
// may write the rest before the failing thread says so: the whole output
// is a start of it too).
TEST(FailedTurns, EndTheProgramWithOneMessage) {
    const bytes text = repeated("The world and the band.\n", 200);
    struct run_kind {
        const char* name;
        bool character_device, input_waits;
    };
    const run_kind kinds[] = {{"a file", false, false},
                              {"a character device", true, false},
                              {"input that waits", false, true},
                              {"input that waits, to a character device", true, true}};
    for (const run_kind& k : kinds)
        for (const int processors : {2, 3})
            for (const bool post : {true, false})
                for (int turn = 1; turn <= 12; ++turn) {
                    fake::setup s;
                    s.input = text;
                    s.reads = {50, 300, 7};
                    s.processors = processors;
                    s.character_device = k.character_device;
                    s.input_waits = k.input_waits;
                    (post ? s.failing_post : s.failing_wait) = turn;
                    s.whole_output = model::translate(text);
                    // The fake's failing post gives EOVERFLOW, its wait EINVAL.
                    const std::string reason = std::strerror(post ? EOVERFLOW : EINVAL);
                    EXPECT_EXIT(fake::run(s), testing::ExitedWithCode(1),
                                "^\\[banner\\]verlix: cannot pass a turn between threads: " +
                                    reason + "\\[CR LF\\]\\[output: a start of the whole\\]")
                        << k.name << ", " << processors << " processors, "
                        << (post ? "post " : "wait ") << turn;
                }
}

// For the pool run on its own, where no turn fails.
[[noreturn]] void no_turn_fails(int error) {
    std::fprintf(stderr, "a turn failed: %s\n", std::strerror(error));
    std::abort();
}

// The pool on its own, run again and again in one process, each run ending
// its own way: nothing of one run is left over in the next.
struct pool_run {
    const char* name;
    bytes text;
    long read_error_after;
    std::size_t failing_write;
    run_end::kind_t end;
    int error;
};

TEST(WorkerPool, RunsOneAfterAnotherInOneProcess) {
    const bytes text = repeated("Pull the rolling rock around the band.\n", 40);
    const pool_run runs[] = {
        {"a write fails", text, -1, 3, run_end::write_failed, ENOSPC},
        {"to the end", text, -1, static_cast<std::size_t>(-1), run_end::input_ended, 0},
        {"a read fails", text, 700, static_cast<std::size_t>(-1), run_end::read_failed, EIO},
        {"the first block is all", "hand" + bytes(200, '\r') + "\n", -1,
         static_cast<std::size_t>(-1), run_end::input_ended, 0},
        {"to the end again", text + "hand", -1, static_cast<std::size_t>(-1),
         run_end::input_ended, 0},
    };
    static ::block blocks[pool_buffers];
    for (int round = 0; round < 2; ++round)
        for (const pool_run& r : runs) {
            fake::setup s;
            s.input = r.text;
            s.reads = {300, 41};
            s.read_error_after = r.read_error_after;
            s.failing_write = r.failing_write;
            fake::prepare(s);
            reading input = reading_at_start;
            read_block(blocks[0], input, false);
            const run_end end =
                in_time([&input] { return run_workers(blocks, pool_buffers, input, false, no_turn_fails); });
            const fake::outcome& got = fake::so_far();
            EXPECT_EQ(end.kind, r.end) << r.name;
            EXPECT_EQ(end.error, r.error) << r.name;
            EXPECT_EQ(got.threads_started, pool_buffers) << r.name;
            const bytes read = r.read_error_after < 0
                                   ? r.text
                                   : r.text.substr(0, static_cast<std::size_t>(r.read_error_after));
            const bytes expected = model::translate(read);
            if (r.end == run_end::write_failed) {
                EXPECT_EQ(got.output, expected.substr(0, got.output.size())) << r.name;
                EXPECT_LT(got.output.size(), expected.size()) << r.name;
            } else {
                EXPECT_EQ(got.output, expected) << r.name;
            }
        }
}

// Where it cannot have its threads, or their semaphores, the pool does
// nothing and says so: the main thread goes on with the first block.
TEST(WorkerPool, NoThreadOrSemaphoreNothingDone) {
    for (const bool short_of_semaphores : {false, true}) {
        fake::setup s;
        s.input = repeated("and ", 100);
        s.threads_to_be_had = short_of_semaphores ? 100 : 0;
        s.semaphores_to_be_had = short_of_semaphores ? 1 : 100;
        fake::prepare(s);
        static ::block blocks[pool_buffers];
        reading input = reading_at_start;
        read_block(blocks[0], input, false);
        const std::size_t reads_before = fake::so_far().events.size();
        const run_end end = run_workers(blocks, pool_buffers, input, false, no_turn_fails);
        EXPECT_EQ(end.kind, run_end::no_thread);
        EXPECT_EQ(fake::so_far().events.size(), reads_before);
        EXPECT_EQ(fake::so_far().threads_started, 0);
        EXPECT_EQ(input.total_read, static_cast<std::size_t>(block));
    }
}
}  // namespace
