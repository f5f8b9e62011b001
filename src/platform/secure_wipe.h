// Overwrites memory that held a secret (a password, a key) with zeros in a
// way the compiler may not drop as a dead store.
#pragma once
#include <cstddef>

inline void secureWipe(void* data, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}
