// CRC-32 (reflected 0xEDB88320): standard check values and piecewise feeding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crypt/crc32.h"

namespace {

uint32_t fullCrc(const void* data, size_t size) { return ~crc32Update(0xFFFFFFFFu, data, size); }

TEST(Crc32, StandardCheckValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) EXPECT_EQ(fullCrc(c.text, std::strlen(c.text)), c.crc) << c.text;
}

TEST(Crc32, EmptyInputLeavesTheRunningValue) {
    EXPECT_EQ(crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
    // An empty file matches a stored CRC of 0.
    EXPECT_EQ(~crc32Update(0xFFFFFFFFu, "", 0), 0u);
}

// Any split, at any alignment, gives the value of one call: the aligned
// eight-byte loop must agree with the byte-wise rule.
TEST(Crc32, PiecewiseAndUnalignedFeedingMatchesOneCall) {
    std::vector<uint8_t> storage(4096 + 16);
    uint32_t seed = 1;
    for (uint8_t& b : storage) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    for (size_t offset = 0; offset < 8; offset++) {
        const uint8_t* data = storage.data() + offset;
        const size_t size = 4096;
        uint32_t whole = crc32Update(0xFFFFFFFFu, data, size);
        // Byte at a time.
        uint32_t bytewise = 0xFFFFFFFFu;
        for (size_t i = 0; i < size; i++) bytewise = crc32Update(bytewise, data + i, 1);
        EXPECT_EQ(bytewise, whole) << "offset " << offset;
        // Uneven pieces: 1 + 8 + 3, then primes, then the rest.
        const size_t pieces[] = {1, 8, 3, 7, 13, 64, 5, 31, 2};
        uint32_t split = 0xFFFFFFFFu;
        size_t at = 0;
        for (size_t p : pieces) {
            split = crc32Update(split, data + at, p);
            at += p;
        }
        split = crc32Update(split, data + at, size - at);
        EXPECT_EQ(split, whole) << "offset " << offset;
    }
}

TEST(Crc32, HeaderCheckComparesTheLowHalfOfTheComplement) {
    // A 16-bit header CRC is the low half of the complemented CRC-32.
    uint32_t crc = fullCrc("123456789", 9);
    EXPECT_EQ(static_cast<uint16_t>(crc), 0x3926);
}

}  // namespace
