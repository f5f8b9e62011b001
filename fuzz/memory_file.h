// Fuzzer bytes as a file for code that opens files by name: one anonymous
// memory file per process (on Windows, where the targets are replayed under
// Wine, one temporary file, removed at exit), rewritten for every input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>

inline const char* memoryFileWith(const uint8_t* data, size_t size) {
    static char path[MAX_PATH + 32];
    if (path[0] == 0) {
        char folder[MAX_PATH];
        DWORD n = GetTempPathA(MAX_PATH, folder);
        if (n == 0 || n >= MAX_PATH) return nullptr;
        std::snprintf(path, sizeof path, "%skx_fuzz_%lu.zam", folder, static_cast<unsigned long>(GetCurrentProcessId()));
        std::atexit([] { DeleteFileA(path); });
    }
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return nullptr;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok ? path : nullptr;
}
#else
#include <sys/mman.h>
#include <unistd.h>

// The name under which `data` can be opened, nullptr when the memory file
// cannot be made or written.
inline const char* memoryFileWith(const uint8_t* data, size_t size) {
    static int file = -1;
    static char path[64];
    if (file < 0) {
        file = memfd_create("fuzz_input", 0);
        if (file < 0) return nullptr;
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    }
    if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size)) return nullptr;
    return path;
}
#endif
