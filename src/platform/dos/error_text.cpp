// DOS's names for its error numbers.
#include "platform.h"

namespace platform {
namespace {
struct error_name {
    int error;
    const char* name;
};
// The 0x27 entry also serves short writes: write_all in io.cpp returns that number itself when DOS
// moves fewer bytes than asked without an error.
constexpr error_name names[] = {
    {0x01, "invalid function"},     {0x02, "file not found"},   {0x03, "path not found"},
    {0x04, "too many open files"},  {0x05, "access denied"},    {0x06, "invalid handle"},
    {0x13, "disk write-protected"}, {0x15, "drive not ready"},  {0x17, "data error"},
    {0x19, "seek error"},           {0x1b, "sector not found"}, {0x1d, "write fault"},
    {0x1e, "read fault"},           {0x1f, "general failure"},  {0x20, "sharing violation"},
    {0x21, "lock violation"},       {0x27, "disk full"},
};
}  // namespace

// The result is a string literal, never null, so callers neither check nor free it.
const char* error_text(int error) {
    for (const error_name& e : names)
        if (e.error == error) return e.name;
    // Numbers missing from the table end here, 0x07 for example, and so does 0.
    return "DOS error";
}
}  // namespace platform
