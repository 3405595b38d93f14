// SCREEN.COM: writes the text on the screen to standard output, a line for
// each row with its trailing blanks dropped, so that a test run in DOSBox
// with no window can still see what a program showed there. It reads the
// colour text page (segment B800h, 80 by 25, a character and a colour
// byte per cell).
#include "dos_calls.h"

namespace {
constexpr unsigned columns = 80, rows = 25;

unsigned char character_at(unsigned row, unsigned column) {
    unsigned char c;
    const unsigned offset = 2 * (row * columns + column);
    asm volatile(
        "pushw %%es\n\t"
        "movw %w1, %%es\n\t"
        "movb %%es:(%2), %0\n\t"
        "popw %%es"
        : "=q"(c)
        : "r"(0xb800u), "r"(offset));
    return c;
}

unsigned char text[rows * (columns + 2)];
}  // namespace

int main() {
    unsigned n = 0;
    for (unsigned row = 0; row < rows; ++row) {
        unsigned end = columns;
        while (end > 0 && character_at(row, end - 1) == ' ') --end;
        for (unsigned column = 0; column < end; ++column) text[n++] = character_at(row, column);
        text[n++] = '\r';
        text[n++] = '\n';
    }
    const dos::result put = dos::write(dos::standard_output, text, n);
    return put.error == 0 && put.value == n ? 0 : 1;
}
