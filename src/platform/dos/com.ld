/* A .COM program: one 64 KiB segment, loaded at offset 100h after the
   program segment prefix and started at its first byte. Code, data, zeroed
   data and the stack at the top of the segment must all fit in it. */
OUTPUT_FORMAT(binary)
EXTERN(start)
ENTRY(start)

/* Room kept for the stack: the translation keeps one 7 KiB piece of text
   on it. */
stack_size = 0x2800;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
        init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        bss_start = .;
        *(.bss .bss.*) *(COMMON)
        bss_end = .;
    }
    ASSERT(bss_end + stack_size <= 0x10000,
           "code, data and stack do not fit in one 64 KiB segment")
    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}
