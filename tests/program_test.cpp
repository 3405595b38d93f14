// The built program, run as a user runs it: redirected files, pipes, and the
// ways a run can go wrong.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "run_program.h"

namespace {
const std::string sample_in =
    "hello world\nPull the rolling rock around\r\nThe BAND played ON and ON\nhand";
const std::string sample_out =
    "herro wolrdee\r\nPurree the lorring lockee aloundee\r\n"
    "The BANDEE prayed ON andee ON\r\nhand";

std::string big_input() {
    std::string in;
    while (in.size() < 4 * 1024 * 1024) in += sample_in + "\n";
    return in;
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

TEST(Program, ALongLineIsTranslatedWhole) {
    std::string in, expected;
    for (int i = 0; i < 200000; ++i) {
        in += "band ";
        expected += "bandee ";
    }
    const run_result r = run_verlix(run_options{}.text(in + "\n").from(input_kind::pipe));
    EXPECT_TRUE(r.exited(0));
    EXPECT_TRUE(r.out == expected + "\r\n");
}

TEST(ProgramErrors, FullDisk) {
    const run_result r = run_verlix(run_options{}.text(sample_in).to(output_kind::dev_full));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() +
                         "verlix: cannot write standard output: No space left on device\r\n");
}

// The same from the writing thread, which long inputs bring in.
TEST(ProgramErrors, FullDiskWithALongInput) {
    for (const auto from : {input_kind::file, input_kind::pipe}) {
        const run_result r =
            run_verlix(run_options{}.text(big_input()).from(from).to(output_kind::dev_full));
        EXPECT_TRUE(r.exited(1));
        EXPECT_EQ(r.err, expected_banner() +
                             "verlix: cannot write standard output: No space left on device\r\n");
    }
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::closed));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() +
                         "verlix: cannot write standard output: Bad file descriptor\r\n");
}

TEST(ProgramErrors, ClosedStandardOutput) {
    const run_result r = run_verlix(run_options{}.text(sample_in).to(output_kind::closed));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() +
                         "verlix: cannot write standard output: Bad file descriptor\r\n");
    // With nothing to write, a closed output is no failure.
    EXPECT_TRUE(run_verlix(run_options{}.to(output_kind::closed)).exited(0));
}

TEST(ProgramErrors, DirectoryAsInput) {
    const run_result r = run_verlix(run_options{}.from(input_kind::directory));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected_banner() + "verlix: cannot read standard input: Is a directory\r\n");
}

TEST(ProgramErrors, ClosedStandardInput) {
    const run_result r = run_verlix(run_options{}.from(input_kind::closed));
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() +
                         "verlix: cannot read standard input: Bad file descriptor\r\n");
}

TEST(ProgramErrors, ClosedStandardErrorIsNoFailure) {
    const run_result r = run_verlix(run_options{}.text(sample_in).without_stderr());
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out, sample_out);
}

TEST(ProgramErrors, ReaderGoneEndsQuietlyBySigpipe) {
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::pipe).reader_gone());
    EXPECT_TRUE(r.killed_by(SIGPIPE));
    EXPECT_EQ(r.err, expected_banner());
}

TEST(ProgramErrors, ReaderGoneWithSigpipeIgnoredIsAWriteError) {
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::pipe).sigpipe_ignored().reader_gone());
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, expected_banner() + "verlix: cannot write standard output: Broken pipe\r\n");
}

TEST(Program, NullDeviceAsOutput) {
    const run_result r = run_verlix(run_options{}.text(big_input()).to(output_kind::dev_null));
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, expected_banner());
}

}  // namespace
