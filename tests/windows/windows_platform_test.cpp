// The Windows layer's own parts, on handles the test sets as the standard
// ones: what a pipe, a file, a socket and the null device look like to it,
// how a pipe ends, the system's words for an error, the processor count,
// and threads.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform.h"

namespace {
// Sets a standard handle for one test and puts the old one back.
struct standard_handle {
    DWORD which;
    HANDLE before;
    standard_handle(DWORD w, HANDLE h) : which(w), before(GetStdHandle(w)) { SetStdHandle(w, h); }
    ~standard_handle() { SetStdHandle(which, before); }
};

struct pipe_ends {
    HANDLE read = nullptr, write = nullptr;
    pipe_ends() { CreatePipe(&read, &write, nullptr, 0); }
    ~pipe_ends() {
        if (read) CloseHandle(read);
        if (write) CloseHandle(write);
    }
};

TEST(WindowsIo, APipeWaitsUntilItHoldsDataAndEndsWhenItsWriterCloses) {
    pipe_ends p;
    const standard_handle in(STD_INPUT_HANDLE, p.read);
    EXPECT_TRUE(platform::input_would_wait());
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(p.write, "band\n", 5, &put, nullptr));
    EXPECT_FALSE(platform::input_would_wait());
    unsigned char buffer[16];
    const platform::read_result first = platform::read_input(buffer, sizeof buffer);
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), first.count), "band\n");
    CloseHandle(p.write);
    p.write = nullptr;
    EXPECT_FALSE(platform::input_would_wait());
    const platform::read_result end = platform::read_input(buffer, sizeof buffer);
    EXPECT_EQ(end.count, 0u);
    EXPECT_EQ(end.error, 0);  // a closed pipe is the end of the input
}

TEST(WindowsIo, AFileNeverWaitsAndTheNullDeviceIsACharacterDevice) {
    const HANDLE file = CreateFileW(L"windows_platform_test.tmp", GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    {
        const standard_handle in(STD_INPUT_HANDLE, file);
        const standard_handle out(STD_OUTPUT_HANDLE, file);
        EXPECT_FALSE(platform::input_would_wait());
        EXPECT_FALSE(platform::output_is_character_device());
    }
    {
        const standard_handle in(STD_INPUT_HANDLE, nul);
        const standard_handle out(STD_OUTPUT_HANDLE, nul);
        // It cannot be told from a serial line, which waits; a read of it
        // ends the input at once, with nothing held to be written first.
        EXPECT_TRUE(platform::input_would_wait());
        unsigned char buffer[16];
        const platform::read_result end = platform::read_input(buffer, sizeof buffer);
        EXPECT_EQ(end.count, 0u);
        EXPECT_EQ(end.error, 0);
        EXPECT_TRUE(platform::output_is_character_device());
        const unsigned char text[] = "written to nowhere";
        EXPECT_EQ(platform::write_output(text, sizeof text), 0);
    }
    CloseHandle(nul);
    CloseHandle(file);
}

// Both ends of a connection on the loopback address.
struct connection {
    SOCKET sender = INVALID_SOCKET, receiver = INVALID_SOCKET;
    connection() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
        const SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        auto* a = reinterpret_cast<sockaddr*>(&address);
        if (bind(listener, a, size) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, a, &size) == 0) {
            sender = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, 0);
            if (connect(sender, a, size) == 0) receiver = accept(listener, nullptr, nullptr);
        }
        closesocket(listener);
    }
    ~connection() {
        for (const SOCKET s : {sender, receiver})
            if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
    }
};

// A socket is a pipe to GetFileType, but PeekNamedPipe cannot look into it
// (nor, under wine, into a pipe or FIFO of the host's, as a shell pipeline
// gives it): whether a read would wait cannot be told, and the answer is
// that it would, so that what is held is written before the read.
TEST(WindowsIo, APipeThatCannotBeLookedIntoIsTakenToWait) {
    connection c;
    ASSERT_NE(c.receiver, INVALID_SOCKET);
    const HANDLE socket = reinterpret_cast<HANDLE>(c.receiver);
    ASSERT_EQ(GetFileType(socket), static_cast<DWORD>(FILE_TYPE_PIPE));
    DWORD waiting = 0;
    ASSERT_FALSE(PeekNamedPipe(socket, nullptr, 0, nullptr, &waiting, nullptr));
    const standard_handle in(STD_INPUT_HANDLE, socket);
    EXPECT_TRUE(platform::input_would_wait());
    ASSERT_EQ(send(c.sender, "band\n", 5, 0), 5);
    EXPECT_TRUE(platform::input_would_wait());
    unsigned char buffer[16];
    const platform::read_result got = platform::read_input(buffer, sizeof buffer);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got.count), "band\n");
}

TEST(WindowsIo, WritesEveryByteUnchanged) {
    pipe_ends p;
    std::string bytes;
    for (int i = 0; i < 4 * 256; ++i) bytes += static_cast<char>(i % 256);
    bytes += "\r\n\n\x1a\r";
    {
        const standard_handle out(STD_OUTPUT_HANDLE, p.write);
        EXPECT_EQ(platform::write_output(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size()),
                  0);
    }
    CloseHandle(p.write);
    p.write = nullptr;
    std::string got;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(p.read, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
    EXPECT_TRUE(got == bytes);
}

TEST(WindowsErrors, TheSystemsWordsWithoutTheLineEnd) {
    for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL,
                              ERROR_INVALID_HANDLE, ERROR_INVALID_FUNCTION}) {
        char words[512];
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, error, 0, words, sizeof words, nullptr);
        ASSERT_GT(n, 2u);
        const std::string text = platform::error_text(static_cast<int>(error));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ');
        EXPECT_EQ(std::string(words, n).rfind(text, 0), 0u) << text;  // the same words
    }
}

TEST(WindowsThreads, ProcessorsWithinTheAffinityMask) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(platform::processors_available(), std::popcount(process));
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
    const int on_one = platform::processors_available();
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
    EXPECT_EQ(on_one, 1);
}

std::atomic<int> rounds{0};
platform::semaphore asked, answered;

// Answers each post on one semaphore with one on the other.
void answer(void*) {
    for (int i = 0; i < 1000; ++i) {
        platform::semaphore_wait(asked);
        ++rounds;
        platform::semaphore_post(answered);
    }
}

TEST(WindowsThreads, SemaphoresPassTurnsBetweenThreads) {
    ASSERT_TRUE(platform::semaphore_init(asked, 0));
    ASSERT_TRUE(platform::semaphore_init(answered, 0));
    rounds = 0;
    platform::thread answerer;
    ASSERT_TRUE(platform::start_thread(answerer, answer, nullptr));
    bool in_turn = true;
    for (int i = 0; i < 1000; ++i) {
        in_turn = in_turn && platform::semaphore_post(asked) == 0;
        in_turn = in_turn && platform::semaphore_wait(answered) == 0;
        in_turn = in_turn && rounds == i + 1;
    }
    platform::join_thread(answerer);
    platform::semaphore_destroy(asked);
    platform::semaphore_destroy(answered);
    EXPECT_TRUE(in_turn);
    EXPECT_EQ(rounds, 1000);
}

// Each thread runs with the context it was started with, and a handle
// serves again once its thread is joined.
TEST(WindowsThreads, ThreadsGetTheirContext) {
    int seen[platform::most_workers] = {};
    platform::thread threads[platform::most_workers];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < platform::most_workers; ++i)
            ASSERT_TRUE(platform::start_thread(
                threads[i], [](void* c) { *static_cast<int*>(c) += 1; }, &seen[i]));
        for (platform::thread& t : threads) platform::join_thread(t);
    }
    for (const int s : seen) EXPECT_EQ(s, 2);
}
}  // namespace
