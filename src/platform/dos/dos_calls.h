// The MS-DOS system calls the program uses, each one software interrupt
// 21h. The program is a .COM file: code, data and stack share one segment,
// so every pointer is an offset in it and fits the 16-bit registers DOS
// reads. A call that fails sets the carry flag, with the error number in AX.
#pragma once

#include <cstddef>

namespace dos {
struct result {
    unsigned value;  // bytes moved, or device information
    int error;       // 0, or the DOS error number
};

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

inline constexpr int invalid_handle = 0x06;  // the error number

// Functions 3Fh and 40h move count bytes between a handle and memory: the
// count moved, or the error number.
inline result transfer(unsigned function, int handle, const void* buffer, unsigned count) {
    unsigned ax;
    bool failed;
    asm volatile("int $0x21"
                 : "=a"(ax), "=@ccc"(failed)
                 : "a"(function << 8), "b"(handle), "c"(count), "d"(buffer)
                 : "memory");
    ax &= 0xffffu;
    return failed ? result{0, static_cast<int>(ax)} : result{ax, 0};
}

// Function 3Fh: read from a handle.
inline result read(int handle, void* buffer, unsigned count) {
    return transfer(0x3f, handle, buffer, count);
}

// Function 40h: write to a handle. A count of zero would truncate a file
// there, so callers never pass one.
inline result write(int handle, const void* data, unsigned count) {
    return transfer(0x40, handle, data, count);
}

// Function 3Eh: close a handle.
inline int close(int handle) {
    unsigned ax;
    bool failed;
    asm volatile("int $0x21" : "=a"(ax), "=@ccc"(failed) : "a"(0x3e00u), "b"(handle) : "memory");
    return failed ? static_cast<int>(ax & 0xffffu) : 0;
}

// Function 44h, subfunction 00h: the device information word of a handle.
inline result device_information(int handle) {
    unsigned ax, dx;
    bool failed;
    asm volatile("int $0x21"
                 : "=a"(ax), "=d"(dx), "=@ccc"(failed)
                 : "a"(0x4400u), "b"(handle)
                 : "memory");
    return failed ? result{0, static_cast<int>(ax & 0xffffu)} : result{dx & 0xffffu, 0};
}
inline constexpr unsigned character_device = 0x80;  // bit 7 of the information word
inline constexpr unsigned console_input = 0x01;     // bit 0, for a character device

// Function 44h, subfunction 06h: whether a read from the handle has a byte
// to return now.
inline bool input_ready(int handle) {
    unsigned ax;
    asm volatile("int $0x21" : "=a"(ax) : "a"(0x4406u), "b"(handle) : "memory", "cc");
    return (ax & 0xffu) != 0;
}

// Function 4Ch: ends the program with the status.
[[noreturn]] inline void end_program(int status) {
    asm volatile("int $0x21" : : "a"(0x4c00u | (static_cast<unsigned>(status) & 0xffu)) : "memory");
    __builtin_unreachable();
}
}  // namespace dos
