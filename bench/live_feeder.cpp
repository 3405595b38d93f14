// Writes live input, as a program that produces it slowly would: one long
// line first, then short lines with a pause before each, each in a write
// of its own. Piped into verlix, it shows what the program spends waiting
// for input that comes a line at a time.
//
//   live_feeder [LINES [PAUSE_US [LONG_LINE_BYTES]]] | verlix > /dev/null
//
// Defaults: 15000 lines of "hand\n", 100 us apart, after a line of 300000
// bytes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {
bool write_all(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(STDOUT_FILENO, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

void pause_for(long microseconds) {
    timespec t{microseconds / 1'000'000, (microseconds % 1'000'000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 15000;
    const long pause_us = argc > 2 ? std::atol(argv[2]) : 100;
    const long long_line = argc > 3 ? std::atol(argv[3]) : 300000;
    if (lines < 0 || pause_us < 0 || long_line < 0) {
        std::fputs("usage: live_feeder [LINES [PAUSE_US [LONG_LINE_BYTES]]]\n", stderr);
        return 2;
    }
    // Words, so that the long line has places to translate.
    std::string first;
    while (first.size() + 5 < static_cast<std::size_t>(long_line)) first += "band ";
    first.resize(static_cast<std::size_t>(long_line > 0 ? long_line - 1 : 0), 'x');
    if (long_line > 0) first += '\n';
    if (!write_all(first.data(), first.size())) return 1;
    for (long i = 0; i < lines; ++i) {
        pause_for(pause_us);
        if (!write_all("hand\n", 5)) return 1;
    }
    return 0;
}
