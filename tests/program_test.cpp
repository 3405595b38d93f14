// The built program, run as a user runs it: redirected files, pipes, a live
// input, and the ways a run can go wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "run_program.h"

namespace {
using namespace std::chrono_literals;

const std::string sample_in =
    "hello world\nPull the rolling rock around\r\nThe BAND played ON and ON\nhand";
const std::string sample_out =
    "herro wolrdee\r\nPurree the lorring lockee aloundee\r\n"
    "The BANDEE prayed ON andee ON\r\nhand";

// Long enough for several blocks, so that workers take part.
std::string big_input() {
    std::string in;
    while (in.size() < 4 * 1024 * 1024) in += sample_in + "\n";
    return in;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += piece;
    return all;
}

TEST(Program, TranslatesAFileAndShowsTheBannerOnStandardError) {
    const run_result r = run_verlix(run_options{}.text(sample_in));
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, sample_out);
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Program, EmptyInputWritesOnlyTheBanner) {
    const run_result r = run_verlix(run_options{});
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Program, PipesGiveTheSameBytesAsFiles) {
    std::string big_in, big_out;
    for (int i = 0; i < 50000; ++i) {
        big_in += sample_in + "\n";
        big_out += sample_out + "ee\r\n";  // the last word now has a boundary
    }
    for (const auto in : {input_kind::file, input_kind::pipe}) {
        for (const auto out : {output_kind::file, output_kind::pipe}) {
            const run_result r = run_verlix(run_options{}.text(big_in).from(in).to(out));
            EXPECT_TRUE(r.exited(0));
            EXPECT_EQ(r.out.size(), big_out.size());
            EXPECT_TRUE(r.out == big_out);
        }
    }
}

TEST(Program, IgnoresItsArguments) {
    const run_result r = run_verlix(run_options{}.text(sample_in).with_args({"--help", "file.txt"}));
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, sample_out);
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Program, CtrlZEndsTheInput) {
    const run_result r = run_verlix(run_options{}.text("hand\nabc\x1a" "def\nmore\n").from(input_kind::pipe));
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, "handee\r\nabc");
}

TEST(Program, ZeroBytesAndHighBytesPassThrough) {
    const std::string in("ban\0d more\nnext line\n\xE9nd\xFF", 25);
    const std::string out("ban\0d mole\r\nnext rine\r\n\xE9nd\xFF", 27);
    // "nd" followed by 0xFF is an ending before a boundary.
    std::string expected = out;
    expected.insert(expected.size() - 1, "ee");
    const run_result r = run_verlix(run_options{}.text(in));
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, expected);
}

TEST(Program, NullDeviceAsOutput) {
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::dev_null));
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, expected_banner());
}

// Standard input and standard output one file. Where anything is left to
// read, the reading would come to what the run writes (appended, or
// written in place, where the translation catches up with the reading):
// refused, the file left as it was. With nothing left to read, or no
// regular file, the run is as ever.
struct one_file {
    const char* name;
    const char* path;       // the file; empty for one the test makes
    int output_flags;       // how standard output opens it
    bool one_description;   // standard input a copy of standard output (`1<>f <&1`)
    bool input_at_its_end;  // the input's position moved to the end first
    bool refused;
};
void PrintTo(const one_file& c, std::ostream* os) { *os << c.name; }

class InputThatIsAlsoTheOutput : public testing::TestWithParam<one_file> {};

TEST_P(InputThatIsAlsoTheOutput, RefusedWhereTheReadingWouldReachTheWriting) {
    const one_file& c = GetParam();
    // More than a block, so that without the check the run would not end
    // by itself: the size limit ends it.
    const std::string text = repeated(sample_in + "\n", 5000);
    char made[] = "/tmp/verlix-same-XXXXXX";
    char err_name[] = "/tmp/verlix-same-err-XXXXXX";
    const int err_fd = mkstemp(err_name);
    ASSERT_GE(err_fd, 0);
    const bool made_here = c.path[0] == '\0';
    std::string path = c.path;
    if (made_here) {
        const int fd = mkstemp(made);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        path = made;
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int out = open(path.c_str(), c.output_flags);
        const int in = c.one_description ? dup(out) : open(path.c_str(), O_RDONLY);
        if (in < 0 || out < 0) _exit(126);
        if (c.input_at_its_end) lseek(in, 0, SEEK_END);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err_fd, 2);
        const rlimit limit{8 * text.size(), 8 * text.size()};
        setrlimit(RLIMIT_FSIZE, &limit);
        execl(verlix_path(), verlix_path(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_fd);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "did not end within a minute";
        }
        std::this_thread::sleep_for(10ms);
    }
    const auto contents = [](const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const std::string err = contents(err_name);
    const std::string after = made_here ? contents(path) : "";
    unlink(err_name);
    if (made_here) unlink(made);
    if (c.refused) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(err, expected_banner() +
                           "verlix: cannot read standard input: input file is output file\r\n");
        EXPECT_TRUE(after == text) << "the file is now " << after.size() << " bytes";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(err, expected_banner());
        if (made_here) {
            EXPECT_TRUE(after == ((c.output_flags & O_TRUNC) != 0 ? "" : text))
                << "the file is now " << after.size() << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, InputThatIsAlsoTheOutput,
    testing::Values(one_file{"Appended", "", O_WRONLY | O_APPEND, false, false, true},
                    one_file{"WrittenInPlace", "", O_RDWR, false, false, true},
                    one_file{"OneDescriptionForBoth", "", O_RDWR, true, false, true},
                    one_file{"AppendedWithNothingLeftToRead", "", O_WRONLY | O_APPEND, false, true,
                             false},
                    one_file{"TruncatedFirst", "", O_WRONLY | O_TRUNC, false, false, false},
                    one_file{"TheNullDevice", "/dev/null", O_WRONLY, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines of a megabyte, across many reads and blocks, from a file and a pipe.
struct long_line {
    const char* name;
    std::string text;
};
void PrintTo(const long_line& p, std::ostream* os) { *os << p.name; }


class LongLines : public testing::TestWithParam<long_line> {};

TEST_P(LongLines, TranslatedAsIfWhole) {
    const std::string& in = GetParam().text;
    for (const auto from : {input_kind::file, input_kind::pipe}) {
        const run_result r = run_verlix(run_options{}.text(in).from(from));
        EXPECT_TRUE(r.exited(0));
        EXPECT_EQ(r.out.size(), model::translate(in).size());
        EXPECT_TRUE(r.out == model::translate(in));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLines,
    testing::Values(long_line{"ManyWords", repeated("band ", 200000) + "\n"},
                    // Carriage returns vanish, so this is one word of a megabyte.
                    long_line{"OneWordOfCarriageReturnLines", repeated("worl\r", 250000) + "d\n"},
                    long_line{"NoLineEndAtAll", repeated("Roll THE BALL, ", 80000)}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors: one message on standard error after the banner, and status 1.
struct program_error {
    const char* name;
    run_options options;
    std::string message;
};
void PrintTo(const program_error& p, std::ostream* os) { *os << p.name; }


class ProgramErrors : public testing::TestWithParam<program_error> {};

TEST_P(ProgramErrors, ReportedOnceWithStatusOne) {
    const run_result r = run_verlix(GetParam().options);
    EXPECT_TRUE(r.exited(1)) << r.wait_status;
    EXPECT_EQ(r.err, expected_banner() + "verlix: " + GetParam().message + "\r\n");
    if (GetParam().options.in == input_kind::directory) {
        EXPECT_EQ(r.out, "");
    }
}

const std::string full_disk = "cannot write standard output: No space left on device";
const std::string output_closed = "cannot write standard output: Bad file descriptor";

INSTANTIATE_TEST_SUITE_P(
    Errors, ProgramErrors,
    testing::Values(
        program_error{"FullDisk", run_options{}.text(sample_in).to(output_kind::dev_full),
                      full_disk},
        // Long inputs: the write fails in a worker.
        program_error{"FullDiskLongFile", run_options{}.text(big_input()).to(output_kind::dev_full),
                      full_disk},
        program_error{"FullDiskLongPipe",
                      run_options{}.text(big_input()).from(input_kind::pipe).to(output_kind::dev_full),
                      full_disk},
        program_error{"ClosedOutput", run_options{}.text(sample_in).to(output_kind::closed),
                      output_closed},
        program_error{"ClosedOutputLong", run_options{}.text(big_input()).to(output_kind::closed),
                      output_closed},
        program_error{"ReaderGoneWithSigpipeIgnored",
                      run_options{}.text(big_input()).to(output_kind::pipe).sigpipe_ignored().reader_gone(),
                      "cannot write standard output: Broken pipe"},
        program_error{"DirectoryAsInput", run_options{}.from(input_kind::directory),
                      "cannot read standard input: Is a directory"},
        program_error{"ClosedInput", run_options{}.from(input_kind::closed),
                      "cannot read standard input: Bad file descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramErrors, ClosedOutputWithNothingToWriteIsNoFailure) {
    EXPECT_TRUE(run_verlix(run_options{}.to(output_kind::closed)).exited(0));
}

TEST(ProgramErrors, ReaderGoneEndsQuietlyBySigpipe) {
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::pipe).reader_gone());
    EXPECT_TRUE(r.killed_by(SIGPIPE));
    EXPECT_EQ(r.err, expected_banner());
}

// Standard error that cannot be written costs the banner and the messages,
// never the run, with SIGPIPE at its default as a shell leaves it.
struct lost_errors {
    const char* name;
    run_options options;
    int status;
};
void PrintTo(const lost_errors& p, std::ostream* os) { *os << p.name; }


class UnwritableStandardError : public testing::TestWithParam<lost_errors> {};

TEST_P(UnwritableStandardError, EndsNothing) {
    const run_result r = run_verlix(GetParam().options);
    EXPECT_TRUE(r.exited(GetParam().status)) << r.wait_status;
    const std::string expected =
        GetParam().status == 0 ? model::translate(GetParam().options.input) : "";
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnwritableStandardError,
    testing::Values(
        lost_errors{"Closed", run_options{}.text(sample_in).errors_to(error_kind::closed), 0},
        lost_errors{"BrokenPipe", run_options{}.text(sample_in).errors_to(error_kind::broken_pipe), 0},
        lost_errors{"BrokenPipeLongInputThroughPipes",
                    run_options{}.text(big_input()).from(input_kind::pipe).to(output_kind::pipe)
                        .errors_to(error_kind::broken_pipe),
                    0},
        // The message of a write error is lost too, and the status stays.
        lost_errors{"BrokenPipeAndAFullDisk",
                    run_options{}.text(sample_in).to(output_kind::dev_full)
                        .errors_to(error_kind::broken_pipe),
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

// Only standard error is spared: standard output's reader going away still
// ends the program by SIGPIPE.
TEST(UnwritableStandardError, OutputReaderGoneStillEndsBySigpipe) {
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::pipe)
                                        .reader_gone().errors_to(error_kind::broken_pipe));
    EXPECT_TRUE(r.killed_by(SIGPIPE)) << r.wait_status;
}

// A live input (`tail -f log | verlix | less`): what has come is written
// before the program waits for more, while the input stays open.
struct live_input {
    const char* name;
    std::string start;                // may be long: written first, all of it must come out
    std::vector<std::string> pieces;  // each must come out within a second
};
void PrintTo(const live_input& p, std::ostream* os) { *os << p.name; }


class LiveInput : public testing::TestWithParam<live_input> {};

constexpr auto a_second = 1s;  // a line, once written, is out long before
constexpr auto patience = 10s;  // a failure bound for start-up and long texts

TEST_P(LiveInput, EachPieceIsWrittenBeforeTheNextIsAwaited) {
    live_run run;
    for (auto waited = 0ms; run.error_text() != expected_banner() && waited < patience; waited += 10ms)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(run.error_text(), expected_banner());

    model::stream rules;
    std::string expected;
    std::string all_input = GetParam().start;
    if (!GetParam().start.empty()) {
        rules.feed(GetParam().start, expected);
        run.write_input(GetParam().start);
        ASSERT_TRUE(run.read_output(expected.size(), patience) == expected)
            << "the long start did not come out whole";
    }
    for (const std::string& piece : GetParam().pieces) {
        rules.feed(piece, expected);
        all_input += piece;
        run.write_input(piece);
        ASSERT_EQ(run.read_output(expected.size(), a_second).size(), expected.size())
            << "held back while waiting for input after " << testing::PrintToString(piece);
        ASSERT_TRUE(run.output() == expected);
    }
    const int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(run.output() == model::translate(all_input));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LiveInput,
    testing::Values(live_input{"LineByLine", "", {"hello world\n", "the band\n", "hand\n"}},
                    // What stands before the cut goes out; the suffix follows later.
                    live_input{"LineInParts", "", {"Pull the rol", "ling rock aro", "und\n"}},
                    // After blocks that went to workers.
                    live_input{"LineAfterALongText", big_input(), {"the band\n", "hand\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
