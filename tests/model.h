// The rules of the program written out plainly, byte by byte, independent of
// the program's own code: the yardstick for the fuzzer and the fault tests.
#pragma once

#include <string>
#include <string_view>

namespace model {
inline bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline bool ending(char a, char b) {
    static const std::string_view endings[] = {"nd", "nk", "nt", "ll", "st", "th", "gh", "rl",
                                               "rt", "ht", "ck", "sh", "ff", "mp", "lf", "ld",
                                               "rk", "wn"};
    for (const auto e : endings) {
        if (a == e[0] && b == e[1]) return true;
        if (a == e[0] - 32 && b == e[1] - 32) return true;
    }
    return false;
}

inline char exchange(char c) {
    switch (c) {
        case 'l': return 'r';
        case 'r': return 'l';
        case 'L': return 'R';
        case 'R': return 'L';
        default: return c;
    }
}

// The rules for text that arrives in pieces: feed it the pieces in order
// and it appends what should come out.
class stream {
public:
    void feed(std::string_view piece, std::string& out) {
        for (const char c : piece) {
            if (ended_) return;
            if (c == 26) {
                ended_ = true;
                return;
            }
            if (c == '\r') continue;
            if (!letter(static_cast<unsigned char>(c)) && count_ >= 2 &&
                letter(static_cast<unsigned char>(before_)) &&
                letter(static_cast<unsigned char>(last_)) && ending(before_, last_))
                out += (last_ >= 'a') ? "ee" : "EE";
            if (c == '\n') out += '\r';
            out += exchange(c);
            before_ = last_;
            last_ = c;
            ++count_;
        }
    }

private:
    char before_ = 0, last_ = 0;
    unsigned long long count_ = 0;
    bool ended_ = false;
};

// Standard input as given in to standard output as it should come out.
inline std::string translate(std::string_view input) {
    std::string out;
    stream().feed(input, out);
    return out;
}
}  // namespace model
