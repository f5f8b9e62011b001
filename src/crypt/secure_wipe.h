// The one wipe for secrets (passwords, derived keys, cipher and hash state):
// overwrites size bytes with zeros through a volatile pointer, so the stores
// stay even when the memory is never read again. Never pass a null pointer
// with a non-zero size.
#pragma once
#include <cstddef>
#include <cstdint>

inline void secureWipe(void* data, size_t size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size-- > 0) *p++ = 0;
}
