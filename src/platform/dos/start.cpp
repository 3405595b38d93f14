// Where a .COM program begins: DOS loads the file at offset 100h of one
// segment and jumps to its first byte, with the stack at the top of the
// same segment. The code is 386 code with operand-size prefixes, which uses
// the whole of ESP: its upper half, which DOS leaves as it found it, must
// be cleared before anything touches the stack.

extern "C" {
// Set by the linker script.
extern unsigned char bss_start[], bss_end[];
extern void (*init_array_start[])(), (*init_array_end[])();

void prepare_memory() {
    // DOS does not clear the memory after the loaded file.
    for (unsigned char* p = bss_start; p != bss_end; ++p) *p = 0;
    for (void (**f)() = init_array_start; f != init_array_end; ++f) (*f)();
}

// main's result is the exit status (function 4Ch).
[[gnu::naked, gnu::section(".text.start")]] void start() {
    asm("movzwl %sp, %esp\n\t"
        "cld\n\t"
        "calll prepare_memory\n\t"
        "calll main\n\t"
        "movb $0x4c, %ah\n\t"
        "int $0x21");
}
}
