// CRC-32 (reflected 0xEDB88320): standard check values, agreement with the
// byte-wise rule and piecewise feeding, for the table path and for the path
// chosen for this processor.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "crypt/crc32.h"

namespace {

uint32_t fullCrc(const void* data, size_t size) { return ~crc32Update(0xFFFFFFFFu, data, size); }

// The rule itself, bit by bit, with no table: the reference every path must
// agree with.
uint32_t referenceUpdate(uint32_t crc, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = static_cast<uint8_t>(seed >> 7);
    }
    return bytes;
}

// Runs every test once with the table path forced and once with the
// dispatched path (folding where the processor has it).
class Crc32 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { crc32ForceGeneric(GetParam()); }
    void TearDown() override { crc32ForceGeneric(false); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Crc32, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Table") : std::string("Dispatched");
                         });

TEST_P(Crc32, StandardCheckValues) {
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
    // Long enough for the folding path: 100 000 bytes of 'a'.
    std::vector<uint8_t> as(100000, 'a');
    EXPECT_EQ(fullCrc(as.data(), as.size()), referenceUpdate(0xFFFFFFFFu, as.data(), as.size()) ^ 0xFFFFFFFFu);
}

TEST_P(Crc32, EmptyInputLeavesTheRunningValue) {
    EXPECT_EQ(crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
    // An empty file matches a stored CRC of 0.
    EXPECT_EQ(~crc32Update(0xFFFFFFFFu, "", 0), 0u);
}

// Every length around the folding thresholds (16-byte blocks, four lanes,
// the table tail), at every offset within 16 bytes, from several running
// values: no complement may sneak in, and the running value must land on
// the first bytes whatever the alignment.
TEST_P(Crc32, MatchesTheByteWiseRuleForAnyLengthOffsetAndStart) {
    const std::vector<uint8_t> bytes = randomBytes(600 + 16, 0x9E3779B9u);
    const uint32_t starts[] = {0xFFFFFFFFu, 0x00000000u, 0x12345678u, 0x80000001u};
    for (uint32_t start : starts) {
        for (size_t offset = 0; offset < 16; offset++) {
            const uint8_t* data = bytes.data() + offset;
            for (size_t size = 0; size <= 600; size++) {
                ASSERT_EQ(crc32Update(start, data, size), referenceUpdate(start, data, size))
                    << "start " << std::hex << start << std::dec << " offset " << offset << " size " << size;
            }
        }
    }
}

TEST_P(Crc32, MatchesTheByteWiseRuleOnLargeBuffers) {
    const size_t sizes[] = {4096, 65536 + 13, (1u << 20) + 63};
    const std::vector<uint8_t> bytes = randomBytes((1u << 20) + 63 + 16, 0x2545F491u);
    for (size_t size : sizes) {
        for (size_t offset : {size_t(0), size_t(5), size_t(15)}) {
            const uint8_t* data = bytes.data() + offset;
            EXPECT_EQ(crc32Update(0xFFFFFFFFu, data, size), referenceUpdate(0xFFFFFFFFu, data, size))
                << "size " << size << " offset " << offset;
            EXPECT_EQ(crc32Update(0xA5A5A5A5u, data, size), referenceUpdate(0xA5A5A5A5u, data, size))
                << "size " << size << " offset " << offset;
        }
    }
}

// Long runs of equal bytes: zeros keep the lanes from mixing, ones set every
// bit of every product.
TEST_P(Crc32, MatchesTheByteWiseRuleOnConstantData) {
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
        std::vector<uint8_t> bytes(5000 + 3, fill);
        for (uint32_t start : {0u, 0xFFFFFFFFu}) {
            EXPECT_EQ(crc32Update(start, bytes.data(), bytes.size()), referenceUpdate(start, bytes.data(), bytes.size()))
                << "fill " << int(fill) << " start " << start;
        }
    }
}

// Any split, at any alignment, gives the value of one call.
TEST_P(Crc32, PiecewiseAndUnalignedFeedingMatchesOneCall) {
    const std::vector<uint8_t> storage = randomBytes(4096 + 16, 1);
    for (size_t offset = 0; offset < 16; offset++) {
        const uint8_t* data = storage.data() + offset;
        const size_t size = 4096;
        uint32_t whole = crc32Update(0xFFFFFFFFu, data, size);
        EXPECT_EQ(whole, referenceUpdate(0xFFFFFFFFu, data, size)) << "offset " << offset;
        // Byte at a time.
        uint32_t bytewise = 0xFFFFFFFFu;
        for (size_t i = 0; i < size; i++) bytewise = crc32Update(bytewise, data + i, 1);
        EXPECT_EQ(bytewise, whole) << "offset " << offset;
        // Uneven pieces: 1 + 8 + 3, then pieces on both sides of the folding
        // thresholds, then the rest.
        const size_t pieces[] = {1, 8, 3, 7, 13, 64, 5, 63, 65, 15, 16, 17, 128, 31, 2, 1000};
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

TEST_P(Crc32, HeaderCheckComparesTheLowHalfOfTheComplement) {
    // A 16-bit header CRC is the low half of the complemented CRC-32.
    uint32_t crc = fullCrc("123456789", 9);
    EXPECT_EQ(static_cast<uint16_t>(crc), 0x3926);
}

}  // namespace
