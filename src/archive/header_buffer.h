// Holds the bytes of one block head while it is parsed; decrypts encrypted
// heads in whole 16-byte blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/grow_array.h"
#include "files/disk_file.h"

struct AesContext;

class HeaderBuffer {
public:
    explicit HeaderBuffer(DiskFile* file = nullptr);
    HeaderBuffer(const HeaderBuffer&) = delete;
    HeaderBuffer& operator=(const HeaderBuffer&) = delete;

    // Forgets all bytes and the parse position (keeps file and cipher).
    void reset();
    // Adds count head bytes read from the file; returns the bytes added to
    // dataSize.
    size_t fill(size_t count);
    // Little-endian; 0 (parse position unchanged) when not all within dataSize.
    uint8_t get8();
    uint16_t get16();
    uint32_t get32();
    // count zero bytes when not all within dataSize.
    void getBytes(void* out, size_t count);
    // CRC32 register (start 0xFFFFFFFF, not complemented) over bytes from
    // offset 2 up to readPos (parsedOnly) or dataSize; 0xFFFFFFFF when
    // dataSize <= 2.
    uint32_t headCheck(bool parsedOnly) const;
    // Bytes held beyond dataSize (padding of an encrypted head).
    size_t paddedSize() const { return bytes.size() - dataSize; }
    size_t bytesLeft() const { return dataSize > readPos ? dataSize - readPos : 0; }

    GrowArray<uint8_t> bytes;
    DiskFile* file;
    size_t dataSize;
    size_t readPos;
    AesContext* cipher;
};
