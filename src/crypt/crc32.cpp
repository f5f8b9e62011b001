#include "crypt/crc32.h"

#include <atomic>

#include "crypt/crc32_clmul.h"
#include "platform/byte_order.h"

namespace {
const int kSlices = 16;

// crcTable[0] is the byte table; crcTable[k] advances a byte that stands k
// places further from the end of a sixteen-byte group, so that sixteen bytes
// cost sixteen independent lookups. Built at run time, never stored in the
// program (16 KiB).
uint32_t crcTable[kSlices][256];

// Four bytes of a group whose last byte is `last` places from its end; the
// lookups are combined pairwise so that they need not wait for each other.
inline uint32_t sliceWord(const uint32_t (&t)[kSlices][256], uint32_t w, int last) {
    const uint32_t low = t[last + 3][w & 0xFF] ^ t[last + 2][(w >> 8) & 0xFF];
    const uint32_t high = t[last + 1][(w >> 16) & 0xFF] ^ t[last][w >> 24];
    return low ^ high;
}

// The table path, slicing by sixteen: byte-wise up to an 8-byte address,
// then sixteen bytes a step, then the tail byte-wise; the same value as the
// byte rule. Works on every processor.
uint32_t updateTable(uint32_t crc, const uint8_t* p, size_t size) {
    const uint32_t(&t)[kSlices][256] = crcTable;
    for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    for (; size >= 16; size -= 16, p += 16) {
        // The three words that do not depend on crc first: only the last
        // four lookups wait for the previous step.
        const uint32_t rest = sliceWord(t, loadLe32(p + 4), 8) ^
                              (sliceWord(t, loadLe32(p + 8), 4) ^ sliceWord(t, loadLe32(p + 12), 0));
        crc = rest ^ sliceWord(t, crc ^ loadLe32(p), 12);
    }
    for (; size > 0; size--, p++) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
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
        crcTable[0][i] = c;
    }
    for (int k = 1; k < kSlices; k++)
        for (uint32_t i = 0; i < 256; i++)
            crcTable[k][i] = (crcTable[k - 1][i] >> 8) ^ crcTable[0][crcTable[k - 1][i] & 0xFF];
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
    // Entry 1 of the last slice is written last: the tables are complete.
    if (crcTable[kSlices - 1][1] == 0) initCrcTable();
    return updateImpl.load(std::memory_order_relaxed)(crc, static_cast<const uint8_t*>(data), size);
}

void crc32ForceGeneric(bool generic) {
    updateImpl.store(generic ? updateTable : resolveUpdate, std::memory_order_relaxed);
}
