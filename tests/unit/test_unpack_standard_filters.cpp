// The native standard filters on small blocks worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

struct FilterMemory {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kFilterMemorySize + 4, 0);
    uint32_t r[8] = {};

    void put(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) mem[at + i] = bytes[i];
    }
    std::vector<uint8_t> get(uint32_t at, uint32_t n) const {
        return std::vector<uint8_t>(mem.begin() + at, mem.begin() + at + n);
    }
    uint32_t global(uint32_t offset) const { return loadLe32(mem.data() + kFilterGlobalAddr + offset); }
};

struct CallCase {
    uint32_t word;
    uint32_t want;
};

TEST(StandardFilterE8, CallTargetsAtFilePositionZero) {
    const CallCase cases[] = {
        {0xFFFFFFF0u, 0x00FFFFF0u},  // -16 + 0x20 >= 0: back into range
        {0x00000100u, 0x000000E0u},  // absolute to relative
        {0xFFFFFF00u, 0xFFFFFF00u},  // -256 + 0x20 < 0: stays
        {0x01000000u, 0x01000000u},  // beyond the address range: stays
    };
    for (const CallCase& c : cases) {
        FilterMemory m;
        m.r[4] = 0x40;
        m.mem[0x1F] = 0xE8;
        storeLe32(&m.mem[0x20], c.word);
        runStandardFilter(StdE8, m.mem.data(), m.r);
        EXPECT_EQ(loadLe32(&m.mem[0x20]), c.want) << std::hex << c.word;
    }
}

TEST(StandardFilterE8, FilePositionJumpsAndTheBlockTail) {
    FilterMemory m;
    m.r[4] = 16;
    m.r[6] = 0x1000;  // the block's file position
    m.put(0, {0xE9, 0x00, 0x20, 0, 0, 0xE8, 0x00, 0x20, 0, 0, 0, 0, 0xE8, 0x05, 0, 0});
    FilterMemory both = m;
    runStandardFilter(StdE8, m.mem.data(), m.r);
    runStandardFilter(StdE8E9, both.mem.data(), both.r);
    // Only E8 at 5: 0x2000 - (6 + 0x1000). The E8 at 12 = N - 4 is past the scan.
    EXPECT_EQ(m.get(0, 16), (std::vector<uint8_t>{0xE9, 0x00, 0x20, 0, 0, 0xE8, 0xFA, 0x0F, 0, 0, 0, 0, 0xE8, 5, 0, 0}));
    EXPECT_EQ(both.get(0, 6), (std::vector<uint8_t>{0xE9, 0xFF, 0x0F, 0, 0, 0xE8}));
}

TEST(StandardFilterE8, RejectsOutOfRangeSizes) {
    for (uint32_t n : {3u, 0x3C000u, 0xFFFFFFFFu}) {
        FilterMemory m;
        m.r[4] = n;
        m.put(0, {0xE8, 0, 1, 0, 0, 0, 0, 0});
        runStandardFilter(StdE8, m.mem.data(), m.r);
        EXPECT_EQ(m.get(0, 8), (std::vector<uint8_t>{0xE8, 0, 1, 0, 0, 0, 0, 0})) << n;
    }
}

TEST(StandardFilterDelta, ChannelsRunOverTheSourceInOrder) {
    FilterMemory one;
    one.r[0] = 1;
    one.r[4] = 3;
    one.put(0, {1, 1, 1});
    runStandardFilter(StdDelta, one.mem.data(), one.r);
    EXPECT_EQ(one.get(3, 3), (std::vector<uint8_t>{0xFF, 0xFE, 0xFD}));
    EXPECT_EQ(one.global(0x20), 3u);

    FilterMemory two;
    two.r[0] = 2;
    two.r[4] = 4;
    two.put(0, {1, 2, 3, 4});
    runStandardFilter(StdDelta, two.mem.data(), two.r);
    EXPECT_EQ(two.get(4, 4), (std::vector<uint8_t>{0xFF, 0xFD, 0xFD, 0xF9}));
}

TEST(StandardFilterDelta, HugeChannelCountEndsAtTheBlock) {
    FilterMemory m;
    m.r[0] = 0xFFFFFFFFu;
    m.r[4] = 4;
    m.put(0, {1, 2, 3, 4});
    runStandardFilter(StdDelta, m.mem.data(), m.r);
    EXPECT_EQ(m.get(4, 4), (std::vector<uint8_t>{0xFF, 0xFE, 0xFD, 0xFC}));
}

TEST(StandardFilterRgb, PlainDeltasAndTheGreenStep) {
    FilterMemory m;
    m.r[0] = 1000;  // wider than the block: every pixel predicts from its left
    m.r[1] = 0;
    m.r[4] = 6;
    m.put(0, {1, 2, 3, 4, 5, 6});
    runStandardFilter(StdRgb, m.mem.data(), m.r);
    EXPECT_EQ(m.get(6, 6), (std::vector<uint8_t>{0xFC, 0xFD, 0xF8, 0xF6, 0xF9, 0xEE}));
}

TEST(StandardFilterRgb, PredictorPicksLeftUpOrUpperLeft) {
    FilterMemory m;
    m.r[0] = 9;    // rows of 6 bytes
    m.r[1] = 100;  // no green step
    m.r[4] = 12;
    m.put(0, {10, 120, 142, 7, 156, 206, 100, 1, 0, 0, 0, 0});
    runStandardFilter(StdRgb, m.mem.data(), m.r);
    EXPECT_EQ(m.get(12, 12), (std::vector<uint8_t>{246, 100, 0, 126, 150, 0, 240, 50, 0, 119, 99, 0}));
}

TEST(StandardFilterAudio, PredictsFromThePreviousSample) {
    FilterMemory m;
    m.r[0] = 1;
    m.r[4] = 3;
    m.put(0, {1, 0, 0});
    runStandardFilter(StdAudio, m.mem.data(), m.r);
    EXPECT_EQ(m.get(3, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST(StandardFilterCaseRestore, EscapesTurnIntoCapitals) {
    FilterMemory m;
    m.r[4] = 5;
    m.put(0, {2, 0x61, 2, 2, 0x7A});
    runStandardFilter(StdCaseRestore, m.mem.data(), m.r);
    EXPECT_EQ(m.global(0x1C), 3u);
    EXPECT_EQ(m.global(0x20), 5u);
    EXPECT_EQ(m.get(5, 3), (std::vector<uint8_t>{0x41, 2, 0x7A}));
}

uint32_t bits(const std::vector<uint8_t>& b, uint32_t pos, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++) v |= uint32_t((b[(pos + i) / 8] >> ((pos + i) % 8)) & 1) << i;
    return v;
}
void setBits(std::vector<uint8_t>& b, uint32_t pos, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; i++) {
        uint8_t m = uint8_t(1 << ((pos + i) % 8));
        b[(pos + i) / 8] = uint8_t((v >> i) & 1 ? b[(pos + i) / 8] | m : b[(pos + i) / 8] & ~m);
    }
}

TEST(StandardFilterItanium, BranchTargetsInMarkedSlots) {
    std::vector<uint8_t> block(32, 0);
    block[0] = 0x10;  // template 0x10: slot 2 only
    setBits(block, 87 + 37, 4, 5);
    setBits(block, 87 + 13, 20, 0x12345);
    setBits(block, 46 + 37, 4, 5);  // slot 1 is not in the mask
    setBits(block, 46 + 13, 20, 0x777);
    FilterMemory m;
    m.r[4] = 32;
    m.r[6] = 0x20;  // bundle number 2
    m.put(0, block);
    runStandardFilter(StdItanium, m.mem.data(), m.r);
    std::vector<uint8_t> out = m.get(0, 32);
    EXPECT_EQ(bits(out, 87 + 13, 20), 0x12343u);
    EXPECT_EQ(bits(out, 46 + 13, 20), 0x777u);
    setBits(out, 87 + 13, 20, 0x12345);
    EXPECT_EQ(out, block);  // nothing else changed
}

}  // namespace
