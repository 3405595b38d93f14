// FILL.COM: fills the free memory of its own segment, from the end of its
// code and data to just below its stack, with a byte that is not zero, and
// ends. DOS loads the next program where this one was, so that program
// starts in memory holding what the last one left there, as on a DOS that
// has run other programs before. (DOSBox hands a program memory that no
// program has used yet, all zeros: a program that counts on its zeroed
// data being zero without clearing it would pass every other test.)
#include "dos_calls.h"

// Set by the linker script: the end of this program's image.
extern "C" unsigned char bss_end[];

int main() {
    unsigned char* to = bss_end;
    unsigned stack_top;
    asm("movl %%esp, %0" : "=r"(stack_top));
    // What this function's own stack frame needs is far less than 256 bytes.
    unsigned count = stack_top - 256 - static_cast<unsigned>(reinterpret_cast<unsigned long>(to));
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(0xa5u) : "memory");
    return 0;
}
