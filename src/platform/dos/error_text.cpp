// DOS's names for its error numbers.
#include "platform.h"

namespace platform {
const char* error_text(int error) {
    switch (error) {
        case 0x01: return "invalid function";
        case 0x02: return "file not found";
        case 0x03: return "path not found";
        case 0x04: return "too many open files";
        case 0x05: return "access denied";
        case 0x06: return "invalid handle";
        case 0x13: return "disk write-protected";
        case 0x15: return "drive not ready";
        case 0x17: return "data error";
        case 0x19: return "seek error";
        case 0x1b: return "sector not found";
        case 0x1d: return "write fault";
        case 0x1e: return "read fault";
        case 0x1f: return "general failure";
        case 0x20: return "sharing violation";
        case 0x21: return "lock violation";
        case 0x27: return "disk full";
        default: return "DOS error";
    }
}
}  // namespace platform
