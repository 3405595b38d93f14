// The system's own words for an error, as its other programs show them.
#include <windows.h>

#include <cstdio>

#include "platform.h"

namespace platform {
const char* error_text(int error) {
    static char text[512];
    wchar_t words[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, words, sizeof words / sizeof words[0],
                             nullptr);
    // The message ends with a line end (and sometimes a space), which the
    // program's own line end replaces.
    while (n > 0 && (words[n - 1] == L'\r' || words[n - 1] == L'\n' || words[n - 1] == L' ')) --n;
    // In the code page of the console that shows standard error, if any.
    const UINT code_page = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetACP();
    const int len = n == 0 ? 0
                           : WideCharToMultiByte(code_page, 0, words, static_cast<int>(n), text,
                                                 sizeof text - 1, nullptr, nullptr);
    if (len <= 0) {
        std::snprintf(text, sizeof text, "system error %d", error);
        return text;
    }
    text[len] = '\0';
    return text;
}
}  // namespace platform
