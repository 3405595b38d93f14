// The few functions of a C library that the compiler and the shared code
// call: there is no C library here.
#include <cstddef>

extern "C" {
void* memcpy(void* to, const void* from, std::size_t n) {
    void* const result = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
    return result;
}

// Forward where the copy starts below its source, backward otherwise, so
// that an overlap is copied before it is overwritten.
void* memmove(void* to, const void* from, std::size_t n) {
    if (to <= from) return memcpy(to, from, n);
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (n > 0) {
        --n;
        d[n] = s[n];
    }
    return to;
}

void* memset(void* to, int value, std::size_t n) {
    void* const result = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(n) : "a"(value) : "memory");
    return result;
}

void* memchr(const void* text, int value, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(text);
    for (; n > 0; ++p, --n)
        if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
    return nullptr;
}

std::size_t strlen(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
}
