// The PPM model memory: layout, where the first units come from, how merged
// free blocks are filed, the fallback into the text area, and keeping a heap
// of the same size. These positions decide where a model restarts.
#include <gtest/gtest.h>

#include <vector>

#include "unpack/ppm_memory.h"

namespace {

using ppm::PpmMemory;

TEST(PpmMemory, LayoutOfOneMiB) {
    PpmMemory m;
    ASSERT_TRUE(m.startMemory(1));
    m.initMemory();
    EXPECT_EQ(m.unitsStart, 131128u);
    EXPECT_EQ(m.highUnit - m.unitsStart, 917448u);
    EXPECT_EQ(m.allocContext(), (1u << 20) - 12);
    EXPECT_EQ(m.allocUnits(128), 131128u);
    EXPECT_EQ(m.heapEnd, (1u << 20) / 12 * 12);
}

TEST(PpmMemory, SameSizeKeepsTheHeapAndInitLaysItOutAgain) {
    PpmMemory m;
    ASSERT_TRUE(m.startMemory(2));
    const uint8_t* heap = m.base();
    m.initMemory();
    m.allocUnits(5);
    m.allocContext();
    ASSERT_TRUE(m.startMemory(2));
    EXPECT_EQ(m.base(), heap);
    m.initMemory();
    EXPECT_EQ(m.lowUnit, m.unitsStart);
    EXPECT_EQ(m.highUnit, 2u << 20);
    EXPECT_FALSE(m.startMemory(0));
    EXPECT_FALSE(m.startMemory(257));
}

// Frees blocks next to each other, exhausts the gap and lets the slow path
// merge them: the merged run is filed by its size.
TEST(PpmMemory, MergedBlocksAreFiledBySize) {
    struct Case {
        const char* name;
        std::vector<uint32_t> blocks;  // units of adjacent freed blocks
        std::vector<uint32_t> expectFiled;  // allocations that must come from the merged run
    } cases[] = {
        // 300 units: 128 + 128 + 44.
        {"300 units", {128, 128, 44}, {128, 128, 44}},
        // 7 units: 6 + 1.
        {"7 units", {4, 3}, {6, 1}},
    };
    for (const Case& c : cases) {
        PpmMemory m;
        ASSERT_TRUE(m.startBytes(1 << 16));
        m.initMemory();
        std::vector<uint32_t> at;
        for (uint32_t n : c.blocks) at.push_back(m.allocUnits(n));
        const uint32_t runStart = at[0];
        uint32_t runEnd = at.back() + 12 * c.blocks.back();
        // Fill the rest of the gap so that no unit comes from it.
        while (m.allocContext() != 0 && m.lowUnit != m.highUnit) {
        }
        for (size_t i = 0; i < at.size(); i++) m.freeUnits(at[i], c.blocks[i]);
        // The next slow-path allocation merges; every filed part is found again.
        uint32_t total = 0;
        for (uint32_t n : c.expectFiled) {
            uint32_t b = m.allocUnits(n);
            EXPECT_GE(b, runStart) << c.name;
            EXPECT_LE(b + 12 * n, runEnd) << c.name;
            total += n;
        }
        EXPECT_EQ(total * 12, runEnd - runStart) << c.name;
    }
}

TEST(PpmMemory, ExhaustedUnitsComeFromTheTopOfTheTextArea) {
    PpmMemory m;
    ASSERT_TRUE(m.startBytes(1 << 16));
    m.initMemory();
    while (m.allocUnits(128) != 0 && m.lowUnit + 128 * 12 <= m.highUnit) {
    }
    while (m.allocContext() != 0 && m.lowUnit != m.highUnit) {
    }
    const uint32_t start = m.unitsStart;
    const uint32_t b = m.allocUnits(2);
    EXPECT_EQ(b, start - 24);
    EXPECT_EQ(m.unitsStart, start - 24);
    // Only while more than the block remains above textPos.
    m.textPos = m.unitsStart - 24;
    EXPECT_EQ(m.allocUnits(2), 0u);
}

TEST(PpmMemory, ExpandAndShrinkKeepContents) {
    PpmMemory m;
    ASSERT_TRUE(m.startMemory(1));
    m.initMemory();
    uint32_t b = m.allocUnits(4);
    for (int i = 0; i < 48; i++) m.at(b)[i] = uint8_t(i);
    uint32_t grown = m.expandUnits(b, 4);  // 4 -> 5 units: class of 6, a new block
    ASSERT_NE(grown, 0u);
    EXPECT_NE(grown, b);
    for (int i = 0; i < 48; i++) EXPECT_EQ(m.at(grown)[i], i);
    EXPECT_EQ(m.expandUnits(grown, 5), grown);  // 5 -> 6 stays in its class
    uint32_t small = m.shrinkUnits(grown, 6, 2);
    for (int i = 0; i < 24; i++) EXPECT_EQ(m.at(small)[i], i);
}

}  // namespace
