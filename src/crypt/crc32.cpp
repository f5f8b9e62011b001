#include "crypt/crc32.h"

#include <atomic>

#include "crypt/byte_order.h"
#include "crypt/crc32_clmul.h"

namespace {
uint32_t crcTable[256];  // built at run time, never stored in the program

// The table path: byte-wise up to an 8-byte address, then two words per eight
// bytes, then the tail byte-wise. Works on every processor.
uint32_t updateTable(uint32_t crc, const uint8_t* p, size_t size) {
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

// Whole 16-byte blocks by folding, the last 0 to 15 bytes by table.
uint32_t updateClmul(uint32_t crc, const uint8_t* p, size_t size) {
    if (size >= kCrc32ClmulMinSize) {
        size_t blocks = size & ~size_t(15);
        crc = crc32ClmulBlocks(crc, p, blocks);
        p += blocks;
        size -= blocks;
    }
    return updateTable(crc, p, size);
}

using UpdateFn = uint32_t (*)(uint32_t, const uint8_t*, size_t);

uint32_t resolveUpdate(uint32_t crc, const uint8_t* p, size_t size);

// Starts at the resolver, which asks the processor once and puts the chosen
// path here. Constant-initialised, so no start-up code runs; atomic, so tools
// that sum on several threads may race on the first call harmlessly.
std::atomic<UpdateFn> updateImpl{resolveUpdate};

uint32_t resolveUpdate(uint32_t crc, const uint8_t* p, size_t size) {
    UpdateFn chosen = crc32ClmulSupported() ? updateClmul : updateTable;
    updateImpl.store(chosen, std::memory_order_relaxed);
    return chosen(crc, p, size);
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
    return updateImpl.load(std::memory_order_relaxed)(crc, static_cast<const uint8_t*>(data), size);
}

void crc32ForceGeneric(bool generic) {
    updateImpl.store(generic ? updateTable : resolveUpdate, std::memory_order_relaxed);
}
