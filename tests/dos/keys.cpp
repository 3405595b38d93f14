// KEYS.COM: puts keystrokes into the BIOS keyboard buffer (interrupt 16h,
// function 05h), where DOS reads them as if they had been typed, so that a
// test run in DOSBox with no window can type at a program. The keys are
// the command line's characters after the first blank, with ~ for Enter
// and ^ for Ctrl-Z. The buffer holds 15 keys; a key that does not fit
// makes the status 1.
#include "dos_calls.h"

// The command line as DOS left it in the program segment prefix: a length
// byte at offset 80h, then the characters (set by the link).
extern "C" unsigned char command_line[];

namespace {
// Function 05h wants the key's scan code too: Enter and Ctrl-Z have their
// own; for the others DOS reads only the character.
bool press(unsigned char c) {
    unsigned key = c;
    if (c == '~') key = 0x1c0d;
    if (c == '^') key = 0x2c1a;
    unsigned ax;
    asm volatile("int $0x16" : "=a"(ax) : "a"(0x0500u), "c"(key) : "memory", "cc");
    return (ax & 0xffu) == 0;
}
}  // namespace

int main() {
    const unsigned length = command_line[0];
    for (unsigned i = 2; i <= length; ++i)
        if (!press(command_line[i])) return 1;
    return 0;
}
