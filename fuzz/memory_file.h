// Fuzzer bytes as a file for code that opens files by name: one anonymous
// memory file per process, rewritten for every input.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
