// The native standard filters on small blocks worked out by hand, and the
// restructured delta, image and audio filters against plain byte-by-byte
// transcriptions of their rules on random blocks of many shapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "unpack/audio_predictor.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

// Filter memory as the standard filters see it: the block at 0, delta, image and audio output
// written right after it at r[4], and a 32-bit global area at kFilterGlobalAddr. r[4] is the block
// size, r[6] its file position, r[0] and r[1] per-filter parameters.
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

// The E8 sits at 0x1F, so its word is at 0x20 and its offset is 0x20: 0x100 - 0x20 gives 0xE0.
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

// StdE8 skips the E9 at 0. With StdE8E9 the E9's word 0x2000 at offset 1 becomes 0x2000 - (1 +
// 0x1000) = 0xFFF, bytes FF 0F.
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

// Each size must leave the bytes as they were, the call at 0 included.
TEST(StandardFilterE8, RejectsOutOfRangeSizes) {
    for (uint32_t n : {3u, 0x3C000u, 0xFFFFFFFFu}) {
        FilterMemory m;
        m.r[4] = n;
        m.put(0, {0xE8, 0, 1, 0, 0, 0, 0, 0});
        runStandardFilter(StdE8, m.mem.data(), m.r);
        EXPECT_EQ(m.get(0, 8), (std::vector<uint8_t>{0xE8, 0, 1, 0, 0, 0, 0, 0})) << n;
    }
}

// Each output byte is the channel's previous output minus the next source byte: one channel gives
// 0-1, FF-1, FE-1. With two channels the source is read in order, channel 0 taking 1, 2 for
// outputs 0 and 2 (FF, FD) and channel 1 taking 3, 4 for outputs 1 and 3 (FD, F9). The global at
// 0x20 is expected to hold the block size.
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

// Each channel covers just one output byte here, so the outputs are 0 minus each source byte, and
// the loop stops once the block is filled, not after 2^32 channels.
TEST(StandardFilterDelta, HugeChannelCountEndsAtTheBlock) {
    FilterMemory m;
    m.r[0] = 0xFFFFFFFFu;
    m.r[4] = 4;
    m.put(0, {1, 2, 3, 4});
    runStandardFilter(StdDelta, m.mem.data(), m.r);
    EXPECT_EQ(m.get(4, 4), (std::vector<uint8_t>{0xFF, 0xFE, 0xFD, 0xFC}));
}

// Width 1000 - 3 is past the block, so no byte has an upper row. Before the green step the
// channels give FF FD FB FD F9 F5; then from r1 = 0, byte 1 is added to bytes 0 and 2 and byte 4
// to bytes 3 and 5: FF+FD = FC, FB+FD = F8, FD+F9 = F6, F5+F9 = EE.
TEST(StandardFilterRgb, PlainDeltasAndTheGreenStep) {
    FilterMemory m;
    m.r[0] = 1000;  // wider than the block: every pixel predicts from its left
    m.r[1] = 0;
    m.r[4] = 6;
    m.put(0, {1, 2, 3, 4, 5, 6});
    runStandardFilter(StdRgb, m.mem.data(), m.r);
    EXPECT_EQ(m.get(6, 6), (std::vector<uint8_t>{0xFC, 0xFD, 0xF8, 0xF6, 0xF9, 0xEE}));
}

// Byte 9 has up = 126 and upper-left = 246 with left 240: the estimate 120 is nearest up, giving
// 126 - 7 = 119. Byte 10 has left 50, up 150, upper-left 100: the estimate 100 equals upper-left,
// giving 100 - 1 = 99.
TEST(StandardFilterRgb, PredictorPicksLeftUpOrUpperLeft) {
    FilterMemory m;
    m.r[0] = 9;    // rows of 6 bytes
    m.r[1] = 100;  // no green step
    m.r[4] = 12;
    m.put(0, {10, 120, 142, 7, 156, 206, 100, 1, 0, 0, 0, 0});
    runStandardFilter(StdRgb, m.mem.data(), m.r);
    EXPECT_EQ(m.get(12, 12), (std::vector<uint8_t>{246, 100, 0, 126, 150, 0, 240, 50, 0, 119, 99, 0}));
}

// The first output is 0 - 1 = 0xFF, and the zero deltas after it repeat that value.
TEST(StandardFilterAudio, PredictsFromThePreviousSample) {
    FilterMemory m;
    m.r[0] = 1;
    m.r[4] = 3;
    m.put(0, {1, 0, 0});
    runStandardFilter(StdAudio, m.mem.data(), m.r);
    EXPECT_EQ(m.get(3, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

// The rules one byte at a time, as the filter programs run them.
std::vector<uint8_t> plainDelta(const std::vector<uint8_t>& src, uint32_t channels) {
    uint32_t n = uint32_t(src.size());
    std::vector<uint8_t> out(n);
    size_t s = 0;
    for (uint32_t j = 0; j < channels; j++) {
        uint8_t prev = 0;
        for (uint32_t d = j; d < n; d += channels) out[d] = prev = uint8_t(prev - src[s++]);
    }
    return out;
}

// Only for widths inside the block (the filter memory around it is not modelled).
std::vector<uint8_t> plainRgb(const std::vector<uint8_t>& src, uint32_t r0, uint32_t r1) {
    // w is the distance back to the same byte one row up; u >= 3 makes sure the upper-left byte
    // exists. Ties prefer left, then up.
    int32_t n = int32_t(src.size()), w = int32_t(r0) - 3;
    std::vector<uint8_t> d(src.size());
    size_t s = 0;
    for (int32_t j = 0; j < 3; j++) {
        int32_t prev = 0;
        for (int32_t i = j; i < n; i += 3) {
            int32_t choice = prev, u = i - w;
            if (u >= 3) {
                int32_t up = d[size_t(u)], ul = d[size_t(u - 3)];
                int32_t pred = prev + up - ul;
                int32_t pa = std::abs(pred - prev), pb = std::abs(pred - up), pc = std::abs(pred - ul);
                choice = pa <= pb && pa <= pc ? prev : pb <= pc ? up : ul;
            }
            prev = uint8_t(choice - src[s++]);
            d[size_t(i)] = uint8_t(prev);
        }
    }
    // The green step runs from r1 in steps of 3, adding each byte to the ones on either side of
    // it.
    for (int32_t i = int32_t(r1); i < n - 2; i += 3) {
        d[size_t(i)] = uint8_t(d[size_t(i)] + d[size_t(i) + 1]);
        d[size_t(i) + 2] = uint8_t(d[size_t(i) + 2] + d[size_t(i) + 1]);
    }
    return d;
}

std::vector<uint8_t> plainAudio(const std::vector<uint8_t>& src, uint32_t channels) {
    uint32_t n = uint32_t(src.size());
    std::vector<uint8_t> out(n);
    size_t s = 0;
    for (uint32_t j = 0; j < channels; j++) {
        // A fresh predictor per channel, fed each output with the source byte that made it.
        AudioPredictor p;
        for (uint32_t i = j; i < n; i += channels) {
            uint8_t b = src[s++];
            out[i] = uint8_t(p.predict() - b);
            p.update(out[i], b);
        }
    }
    return out;
}

std::vector<uint8_t> plainCalls(std::vector<uint8_t> b, uint32_t fileOffset, bool withJumps) {
    int32_t n = int32_t(b.size());
    // Opcodes are looked for only below n - 4, so every address word lies inside the block, and
    // the 4 bytes after a match are skipped, never read as opcodes. o is the word's position plus
    // the file offset, wrapping in 32 bits.
    for (int32_t p = 0; p < n - 4;) {
        uint8_t c = b[size_t(p++)];
        if (c != 0xE8 && !(withJumps && c == 0xE9)) continue;
        int32_t a = int32_t(loadLe32(b.data() + p)), o = int32_t(uint32_t(p) + fileOffset);
        // Negative words change only if adding o makes them non-negative; words in [0, 0x1000000)
        // become relative; all others stay.
        if (a < 0) {
            if (int32_t(uint32_t(a) + uint32_t(o)) >= 0) storeLe32(b.data() + p, uint32_t(a) + 0x1000000);
        } else if (a < 0x1000000) {
            storeLe32(b.data() + p, uint32_t(a) - uint32_t(o));
        }
        p += 4;
    }
    return b;
}

// Sound-like bytes (a slow wave with noise, so that the weights move) or plain noise.
std::vector<uint8_t> randomBlock(std::mt19937& rng, uint32_t n, bool wave) {
    std::vector<uint8_t> b(n);
    for (uint32_t i = 0; i < n; i++)
        b[i] = wave ? uint8_t(int(40 * ((i / 7) % 9)) + int(rng() % 9) - 4) : uint8_t(rng());
    return b;
}

struct ShapeCase {
    uint32_t size;
    // Must exceed 3 for the image filter to run at all.
    uint32_t r0;  // channels, or the row width + 3 for the image filter
    uint32_t r1;  // the image filter's green step start
};

TEST(StandardFilterShapes, DeltaImageAndAudioMatchThePlainRules) {
    const ShapeCase cases[] = {
        {1, 1, 0},        {2, 1, 0},       {31, 1, 0},      {32, 1, 0},     {33, 1, 0},      {65, 2, 1},
        {100, 3, 2},      {1000, 4, 0},    {1001, 4, 1},    {4099, 5, 2},   {7, 7, 0},       {6, 9, 0},
        {3000, 12, 1},    {9000, 16, 0},   {12345, 6, 0},   {30000, 2, 0},  {0x1DFFF, 4, 1}, {600, 303, 1},
        {601, 304, 0},    {48, 9, 2},      {49, 21, 3},     {2000, 1000, 5}};
    std::mt19937 rng(77);
    for (const ShapeCase& c : cases) {
        for (bool wave : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.size << " " << c.r0 << " " << c.r1 << " " << wave);
            std::vector<uint8_t> src = randomBlock(rng, c.size, wave);
            struct Run {
                uint32_t number;
                std::vector<uint8_t> want;
            };
            std::vector<Run> runs = {{StdDelta, plainDelta(src, c.r0)}, {StdAudio, plainAudio(src, c.r0)}};
            // Delta and audio run on every shape; the image filter only when the row width r0 - 3
            // lies inside the block, the limit of plainRgb.
            if (c.r0 >= 3 && c.r0 - 3 < c.size) runs.push_back({StdRgb, plainRgb(src, c.r0, c.r1)});
            for (const Run& run : runs) {
                FilterMemory m;
                m.r[0] = c.r0;
                m.r[1] = c.r1;
                m.r[4] = c.size;
                m.put(0, src);
                runStandardFilter(run.number, m.mem.data(), m.r);
                EXPECT_EQ(m.get(c.size, c.size), run.want) << "filter " << run.number;
            }
        }
    }
}

TEST(StandardFilterShapes, CallFiltersMatchThePlainRule) {
    std::mt19937 rng(5);
    for (uint32_t size : {4u, 5u, 8u, 9u, 12u, 13u, 17u, 31u, 100u, 1000u, 4099u, 70000u}) {
        // 0xFFFFF000 makes o wrap past 2^32 for longer blocks.
        for (uint32_t fileOffset : {0u, 0x20u, 0x123456u, 0xFFFFF000u}) {
            for (bool withJumps : {false, true}) {
                SCOPED_TRACE(testing::Message() << size << " " << fileOffset << " " << withJumps);
                // Call bytes often, and addresses near the ranges' edges.
                std::vector<uint8_t> src(size);
                for (uint8_t& b : src) {
                    uint32_t x = rng() % 16;
                    // Four values in sixteen are E8, E9, FF or 00, so calls are frequent and
                    // address words often land near the range edges.
                    b = x == 0 ? 0xE8 : x == 1 ? 0xE9 : x == 2 ? 0xFF : x == 3 ? 0x00 : uint8_t(rng());
                }
                FilterMemory m;
                m.r[4] = size;
                m.r[6] = fileOffset;
                m.put(0, src);
                runStandardFilter(withJumps ? StdE8E9 : StdE8, m.mem.data(), m.r);
                EXPECT_EQ(m.get(0, size), plainCalls(src, fileOffset, withJumps));
            }
        }
    }
}

// 2 followed by 0x61 becomes 0x41, 2 2 becomes one 2 and 0x7A passes through: 5 source bytes give
// 3 outputs, and the globals at 0x1C and 0x20 are expected to hold 3 and 5.
TEST(StandardFilterCaseRestore, EscapesTurnIntoCapitals) {
    FilterMemory m;
    m.r[4] = 5;
    m.put(0, {2, 0x61, 2, 2, 0x7A});
    runStandardFilter(StdCaseRestore, m.mem.data(), m.r);
    EXPECT_EQ(m.global(0x1C), 3u);
    EXPECT_EQ(m.global(0x20), 5u);
    EXPECT_EQ(m.get(5, 3), (std::vector<uint8_t>{0x41, 2, 0x7A}));
}

// Bits are counted lowest first within each byte, and values are built lowest bit first.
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

// Slots start at bits 5 + 41k, so slot 1 is at 46 and slot 2 at 87. In slot 2 the 4 bits at +37
// are 5, and the 20-bit field at +13 loses the bundle number, 0x20 / 16 = 2: 0x12345 becomes
// 0x12343. The second, all-zero bundle must come back unchanged.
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
