// What a decoder needs from its surroundings: packed bytes in, unpacked bytes
// out. PackedStream implements it for archives; tests and fuzzers use memory.
#pragma once
#include <cstddef>
#include <cstdint>

class UnpackIO {
public:
    virtual ~UnpackIO() = default;
    // Packed bytes delivered (0 at the end of the packed data, -1 on failure).
    // For encrypted data count is a multiple of 16.
    virtual int readPacked(uint8_t* buffer, int count) = 0;
    virtual void writeUnpacked(const uint8_t* data, size_t size) = 0;
};
