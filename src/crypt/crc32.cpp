#include "crypt/crc32.h"

#include <cstring>

namespace {
uint32_t crcTable[256];  // built at run time, never stored in the program

inline uint32_t loadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

void initCrcTable() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable[i] = c;
    }
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
    if (crcTable[1] == 0) initCrcTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++)
        crc = crcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    for (; size >= 8; size -= 8, p += 8) {
        crc ^= loadLe32(p);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc ^= loadLe32(p + 4);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
        crc = crcTable[crc & 0xFF] ^ (crc >> 8);
    }
    for (; size > 0; size--, p++) crc = crcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}
