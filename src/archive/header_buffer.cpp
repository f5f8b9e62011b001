/*
 * Reads one block head from a volume file into a growing byte array, and parses it with
 * little-endian getters that yield zeros past the data read. With a cipher set, fill reads and
 * decrypts whole 16-byte blocks, and the decrypted bytes beyond what was asked are kept as padding
 * for the next fill. headCheck computes the CRC over the bytes after the stored two-byte check
 * field.
 */
#include "archive/header_buffer.h"

#include "platform/byte_order.h"

#include <cstring>

#include "crypt/aes.h"
#include "crypt/crc32.h"

HeaderBuffer::HeaderBuffer(DiskFile* f) : file(f), dataSize(0), readPos(0), cipher(nullptr) {}

void HeaderBuffer::reset() {
    bytes.setSize(0);
    dataSize = 0;
    readPos = 0;
}

size_t HeaderBuffer::fill(size_t count) {
    if (cipher == nullptr) {
        bytes.grow(count);
        int got = file->read(bytes.data() + dataSize, count);
        size_t added = got > 0 ? static_cast<size_t>(got) : 0;
        dataSize += added;
        bytes.setSize(dataSize);
        return added;
    }
    size_t held = bytes.size();
    // Bytes already decrypted but not yet counted in dataSize.
    size_t padding = held - dataSize;
    if (count <= padding) {
        // Already decrypted with the previous block.
        dataSize += count;
        return count;
    }
    // Example: after fill(7), 16 bytes are held and 9 of them are padding; fill(25) then needs (25
    // - 9 + 15) & ~15 = 16 more bytes.
    size_t needed = (count - padding + 15) & ~static_cast<size_t>(15);
    bytes.grow(needed);
    int got = file->read(bytes.data() + held, needed);
    if (got <= 0) {
        bytes.setSize(held);
        return 0;
    }
    // A short read at the end of the file leaves part of the new blocks
    // unread; they are zeroed so that no stale memory is decrypted and parsed.
    if (static_cast<size_t>(got) < needed) std::memset(bytes.data() + held + got, 0, needed - got);
    aesDecryptCbc(cipher, bytes.data() + held, needed);
    dataSize += count;
    return count;
}

uint8_t HeaderBuffer::get8() {
    // Reads past the data give 0 and leave readPos unchanged, so a short head parses as zero
    // fields.
    if (readPos + 1 > dataSize) return 0;
    return bytes[readPos++];
}

uint16_t HeaderBuffer::get16() {
    if (readPos + 2 > dataSize) return 0;
    uint16_t v = static_cast<uint16_t>(bytes[readPos] | bytes[readPos + 1] << 8);
    readPos += 2;
    return v;
}

uint32_t HeaderBuffer::get32() {
    if (readPos + 4 > dataSize) return 0;
    const uint8_t* p = bytes.data() + readPos;
    readPos += 4;
    return loadLe32(p);
}

void HeaderBuffer::getBytes(void* out, size_t count) {
    // count is tested first so that dataSize - count cannot wrap.
    if (count > dataSize || readPos > dataSize - count) {
        std::memset(out, 0, count);
        return;
    }
    std::memcpy(out, bytes.data() + readPos, count);
    readPos += count;
}

uint32_t HeaderBuffer::headCheck(bool parsedOnly) const {
    // The first two bytes are the stored check field, so the CRC starts at offset 2. Too little
    // data gives all ones, which headCheckValue turns into 0.
    if (dataSize <= 2) return 0xFFFFFFFFu;
    size_t end = parsedOnly ? readPos : dataSize;
    if (end > dataSize) end = dataSize;
    if (end <= 2) return 0xFFFFFFFFu;
    return crc32Update(0xFFFFFFFFu, bytes.data() + 2, end - 2);
}
