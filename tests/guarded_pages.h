// Memory between two pages that can be neither read nor written: a kernel
// that reads or writes one byte past either end of what it is given
// faults, in any build, not only under the address sanitizer.
#pragma once

#include <cstddef>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // windows.h would otherwise define min and max
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// Pages mapped as: unreadable, readable ones (at least `readable` bytes),
// unreadable. map is null where the system refused them.
struct guarded_pages {
    std::size_t page = page_size();
    std::size_t size;
    unsigned char* map = nullptr;

    explicit guarded_pages(std::size_t readable)
        : size((readable + page - 1) / page * page + (readable == 0 ? page : 0)) {
#ifdef _WIN32
        void* m = VirtualAlloc(nullptr, size + 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (m == nullptr) return;
        map = static_cast<unsigned char*>(m);
        DWORD old = 0;
        if (!VirtualProtect(map, page, PAGE_NOACCESS, &old) ||
            !VirtualProtect(map + page + size, page, PAGE_NOACCESS, &old)) {
            VirtualFree(map, 0, MEM_RELEASE);
            map = nullptr;
        }
#else
        void* m = mmap(nullptr, size + 2 * page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        map = static_cast<unsigned char*>(m);
        if (mprotect(map, page, PROT_NONE) != 0 ||
            mprotect(map + page + size, page, PROT_NONE) != 0) {
            munmap(map, size + 2 * page);
            map = nullptr;
        }
#endif
    }
    ~guarded_pages() {
        if (map == nullptr) return;
#ifdef _WIN32
        VirtualFree(map, 0, MEM_RELEASE);
#else
        munmap(map, size + 2 * page);
#endif
    }
    guarded_pages(const guarded_pages&) = delete;
    guarded_pages& operator=(const guarded_pages&) = delete;

    unsigned char* begin() const { return map + page; }
    unsigned char* end() const { return map + page + size; }

    static std::size_t page_size() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }
};
