// Most-significant-bit-first cursor over a byte buffer. Used for the packed
// stream and for filter code. No bound checks: owners keep the cursor inside
// their data with refill borders and allocate kBitReaderSlack readable bytes
// past the data, which covers the four-byte fetch of peek32.
#pragma once
#include <cstdint>
#include <cstring>

constexpr int kBitReaderSlack = 64;

struct BitReader {
    int32_t bytePos;
    int32_t bitPos;  // bits of buffer[bytePos] already consumed, from the top
    uint8_t* buffer;

    // The 32 bits at the cursor, the first one in the top place; at least
    // 25 of them are real stream bits (bitPos <= 7).
    uint32_t peek32() const {
        uint32_t v;
        std::memcpy(&v, buffer + bytePos, 4);
#if defined(__GNUC__)
        v = __builtin_bswap32(v);
#else
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
#endif
        return v << bitPos;
    }
    uint32_t peekBits() const { return peek32() >> 16; }
    void skipBits(int n) {
        bitPos += n;
        bytePos += bitPos >> 3;
        bitPos &= 7;
    }
    // Reads n bits, 0 <= n <= 25, as an unsigned number.
    uint32_t getBits(int n) {
        uint32_t v = n == 0 ? 0 : peek32() >> (32 - n);
        skipBits(n);
        return v;
    }
    void alignToByte() { skipBits((8 - bitPos) & 7); }
    void reset() { bytePos = bitPos = 0; }
};
