// verlix.exe run as a user of cmd.exe runs it: redirected files, pipes, the
// null device, and the ways a run can go wrong, each judged by the model.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

#include "model.h"
#include "run_verlix_exe.h"

namespace {
const std::string sample_in =
    "hello world\nPull the rolling rock around\r\nThe BAND played ON and ON\nhand";

std::string prose(std::size_t size) {
    std::string text;
    while (text.size() < size) text += sample_in + " and the world\r\n";
    return text;
}

std::string read_error(unsigned long error) {
    return expected_banner() + "verlix: cannot read standard input: " + system_words(error) + "\r\n";
}

std::string write_error(unsigned long error) {
    return expected_banner() + "verlix: cannot write standard output: " + system_words(error) +
           "\r\n";
}

TEST(Exe, TranslatesAFileAndShowsTheBanner) {
    const exe_result r = run_verlix_exe(exe_run{}.text(sample_in));
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out,
              "herro wolrdee\r\nPurree the lorring lockee aloundee\r\n"
              "The BANDEE prayed ON andee ON\r\nhand");
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Exe, FilesAndPipesGiveTheModelsBytes) {
    const std::string in = prose(3 * 1024 * 1024);
    const std::string expected = model::translate(in);
    for (const auto from : {exe_input::file, exe_input::pipe}) {
        for (const auto to : {exe_output::file, exe_output::pipe}) {
            const exe_result r = run_verlix_exe(exe_run{}.text(in).from(from).to(to));
            EXPECT_EQ(r.status, 0u);
            EXPECT_EQ(r.out.size(), expected.size());
            EXPECT_TRUE(r.out == expected);
            EXPECT_EQ(r.err, expected_banner());
        }
    }
}

TEST(Exe, OnOneProcessorWithoutThreads) {
    const std::string in = prose(3 * 1024 * 1024);
    for (const auto to : {exe_output::file, exe_output::pipe}) {
        const exe_result r = run_verlix_exe(exe_run{}.text(in).from(exe_input::pipe).to(to).on_one_processor());
        EXPECT_EQ(r.status, 0u);
        EXPECT_TRUE(r.out == model::translate(in));
    }
}

TEST(Exe, AnInputPipeInNoWaitModeIsWaitedOn) {
    const std::string in = prose(2 * 1024 * 1024);
    const exe_result r = run_verlix_exe(exe_run{}.text(in).no_wait());
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(r.out == model::translate(in));
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Exe, EveryByteValuePassesAsTheModelSays) {
    std::string in;
    for (int a = 0; a < 256; ++a) {
        for (const char b : std::string("dlrnk \n")) {
            in += static_cast<char>(a);
            in += b;
        }
    }
    // Ctrl-Z ends the input, so each byte is tried before it in one run,
    // and the bytes after it are tried in a second run without it.
    std::string without_ctrl_z;
    for (const char c : in)
        if (c != 26) without_ctrl_z += c;
    for (const std::string& text : {in, without_ctrl_z}) {
        const exe_result r = run_verlix_exe(exe_run{}.text("end" + text + "ld"));
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.out, model::translate("end" + text + "ld"));
    }
}

TEST(Exe, RandomTextWithCarriageReturnsZerosAndHighBytes) {
    std::mt19937 random(12);
    const std::string alphabet = "ndkltshgrcfmpwNDKLTSHGRCFMPWae \n\r\r\0\x80\xE9\xFF.";
    const std::string bytes(alphabet.c_str(), alphabet.size() + 1);  // with the zero
    for (int run = 0; run < 6; ++run) {
        std::string in;
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 600000)(random);
        for (std::size_t i = 0; i < size; ++i)
            in += bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
        if (run % 2 == 1) in.insert(in.size() / 2, 1, '\x1a');  // Ctrl-Z part-way
        const exe_result r =
            run_verlix_exe(exe_run{}.text(in).from(run % 3 ? exe_input::pipe : exe_input::file));
        EXPECT_EQ(r.status, 0u);
        EXPECT_TRUE(r.out == model::translate(in)) << "run " << run << ", " << size << " bytes";
    }
}

TEST(Exe, ALargeFile) {
    const std::string in = prose(std::size_t{64} * 1024 * 1024);
    const exe_result r = run_verlix_exe(exe_run{}.text(in));
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(r.out == model::translate(in));
}

TEST(Exe, CtrlZInTheDataEndsTheInput) {
    for (const auto from : {exe_input::file, exe_input::pipe}) {
        const exe_result r =
            run_verlix_exe(exe_run{}.text("hand\nabc\x1a" "def\nmore\n").from(from));
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.out, "handee\r\nabc");
    }
}

// A pipe of the system's own (CreatePipe), which the program can look
// into; fed from the other side of a shell pipeline under wine, a pipe of
// the host's cannot be (host_pipe_test.sh).
TEST(Exe, EachLineFromAPipeComesOutBeforeTheNextIsRead) {
    std::string in;
    for (int i = 0; i < 20; ++i) in += "the world and the band\n";
    for (const auto to : {exe_output::pipe, exe_output::file}) {
        const exe_result r = run_verlix_exe(exe_run{}.text(in).from(exe_input::slow_pipe).to(to));
        EXPECT_EQ(r.status, 0u);
        EXPECT_TRUE(r.lines_came_back);
        EXPECT_EQ(r.out, model::translate(in));
    }
}

TEST(Exe, TheNullDeviceAsInputAndAsOutput) {
    const exe_result empty = run_verlix_exe(exe_run{}.from(exe_input::nul));
    EXPECT_EQ(empty.status, 0u);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, expected_banner());
    const exe_result r = run_verlix_exe(exe_run{}.text(prose(1024 * 1024)).to(exe_output::nul));
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Exe, AFolderAsInputIsAReadError) {
    const exe_result r = run_verlix_exe(exe_run{}.from(exe_input::directory));
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, read_error(ERROR_INVALID_FUNCTION));
}

TEST(Exe, NoInputHandleIsAReadError) {
    const exe_result r = run_verlix_exe(exe_run{}.from(exe_input::none));
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, read_error(ERROR_INVALID_HANDLE));
}

TEST(Exe, NoOutputHandleIsAWriteError) {
    const exe_result r = run_verlix_exe(exe_run{}.text(sample_in).to(exe_output::none));
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, write_error(ERROR_INVALID_HANDLE));
}

TEST(Exe, WithoutStandardErrorTheTranslationGoesOn) {
    const std::string in = prose(1024 * 1024);
    const exe_result r = run_verlix_exe(exe_run{}.text(in).without_stderr());
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(r.out == model::translate(in));
}

TEST(Exe, AClosedOutputPipeEndsTheRunQuietly) {
    const exe_result r = run_verlix_exe(exe_run{}.text(prose(4 * 1024 * 1024)).to(exe_output::reader_gone));
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, expected_banner());
}

TEST(Exe, AFullDiskIsAWriteError) {
    const exe_result r = run_verlix_exe(exe_run{}.text(sample_in).to(exe_output::full_disk));
    if (!r.started) GTEST_SKIP() << "no always-full device here";
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, write_error(ERROR_DISK_FULL));
}

// The command line cmd.exe is given: the program, then the redirections.
std::string command(const char* redirections) {
    std::string line = "\"";
    line += verlix_exe_path();
    line += "\" ";
    line += redirections;
    return line;
}

TEST(Exe, RedirectedByCmd) {
    const std::string in = prose(300000) + "\x1a" "after the end";
    const exe_result r = run_through_cmd(command("< in.txt > out.txt"), in);
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(r.out == model::translate(in));
    EXPECT_EQ(r.err, expected_banner());
}

// Standard input and output one file: appended to (`< f >> f`), refused,
// with the file left as it was; emptied first (`< f > f`), or its input
// already at its end, nothing to read, and the run is as ever.
TEST(Exe, InputThatIsAlsoTheOutput) {
    const std::string in = prose(300000);
    const exe_result appended = run_verlix_exe(exe_run{}.text(in).to(exe_output::input_appended));
    EXPECT_EQ(appended.status, 1u);
    EXPECT_TRUE(appended.out == in) << "the file now has " << appended.out.size() << " bytes";
    EXPECT_EQ(
        appended.err,
        expected_banner() + "verlix: cannot read standard input: input file is output file\r\n");
    const exe_result emptied = run_verlix_exe(exe_run{}.text(in).to(exe_output::input_emptied));
    EXPECT_EQ(emptied.status, 0u);
    EXPECT_EQ(emptied.out, "");
    EXPECT_EQ(emptied.err, expected_banner());
    const exe_result read_through =
        run_verlix_exe(exe_run{}.text(in).to(exe_output::input_appended_at_its_end));
    EXPECT_EQ(read_through.status, 0u);
    EXPECT_TRUE(read_through.out == in)
        << "the file now has " << read_through.out.size() << " bytes";
    EXPECT_EQ(read_through.err, expected_banner());
}

// cmd.exe itself reports a file it cannot open and does not start the
// program (its status then is 1 on Windows, 0 under wine).
TEST(Exe, AMissingInputFileStopsCmdBeforeTheProgramStarts) {
    const exe_result r = run_through_cmd(command("< missing.txt > out.txt"), "");
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.err.find("Quarrendel"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}
}  // namespace
