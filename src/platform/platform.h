// The thin layer over the operating system that the portable core uses.
// Win32 implementation in platform/win32/, POSIX in platform/posix/.
// Process-level services only; files, folders, times and code pages have
// their own headers in this folder.
#pragma once
#include <cstdint>

uint32_t platformLastError();
void platformSetLastError(uint32_t code);
[[noreturn]] void platformExitProcess(int code);
// Milliseconds since some fixed point, wrapping at 32 bits.
uint32_t platformTickCount();
