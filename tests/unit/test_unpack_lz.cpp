// The LZ decoder on hand-built streams: every match code, the rare paths,
// the window wrap, size clipping and solid continuation. The builder tracks
// what the stream must decode to.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_unpack_support.h"

namespace {

using namespace unpacktest;

uint8_t noise(size_t i) { return uint8_t((i * 131) ^ (i >> 7) ^ (i >> 15)); }

void addNoise(LzStreamBuilder& b, size_t n) {
    for (size_t i = 0; i < n; i++) b.literal(noise(b.expected.size()));
}

struct StreamCase {
    const char* name;
    std::function<void(LzStreamBuilder&)> build;
};

class LzStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LzStream, DecodesToTheBuiltBytes) {
    LzStreamBuilder b;
    GetParam().build(b);
    b.endFile();
    std::vector<uint8_t> out = decodeStream(b.finish(), b.expected.size());
    EXPECT_EQ(out, b.expected);
}

const StreamCase kStreamCases[] = {
    {"Literals", [](LzStreamBuilder& b) { b.literals({'a', 'b', 0, 255, 'c'}); }},
    {"DistanceOneRepeatsTheLastByte",
     [](LzStreamBuilder& b) {
         b.literal('x');
         b.match(10, 1);
         EXPECT_EQ(b.expected, std::vector<uint8_t>(11, 'x'));
     }},
    {"OverlappingCopyRepeatsAPattern",
     [](LzStreamBuilder& b) {
         b.literals({1, 2, 3});
         b.match(20, 3);
         b.literals({4, 5, 6, 7, 8, 9, 10, 11, 12});
         b.match(40, 9);  // distance >= 8 with overlap
     }},
    {"Code258BeforeAnyMatchWritesNothing",
     [](LzStreamBuilder& b) {
         b.literal('q');
         b.repeatLast();
         b.literal('r');
         EXPECT_EQ(b.expected.size(), 2u);
     }},
    {"Code258RepeatsTheLastMatch",
     [](LzStreamBuilder& b) {
         addNoise(b, 100);
         b.match(7, 50);
         b.repeatLast();
         b.shortMatch(33);
         b.repeatLast();
     }},
    {"ShortMatchesOfEverySlot",
     [](LzStreamBuilder& b) {
         addNoise(b, 300);
         for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u})
             b.shortMatch(d);
     }},
    {"RepeatCodesReorderOldDistances",
     [](LzStreamBuilder& b) {
         addNoise(b, 2000);
         b.match(5, 100);
         b.match(6, 200);
         b.match(7, 300);
         b.match(8, 400);  // old: 400 300 200 100
         b.repeat(3, 9);   // 100 moves to the front: 100 400 300 200
         b.repeat(0, 10);  // unchanged order
         b.repeat(2, 11);  // 300 100 400 200
         b.repeat(1, 12);
         b.repeat(3, 257);
     }},
    {"DistanceSlotsAndExtraBits",
     [](LzStreamBuilder& b) {
         addNoise(b, 70000);
         for (uint32_t d : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 17u, 33u, 34u, 100u, 1000u, 4095u, 0x1FFFu, 0x2000u,
                            0x2001u, 0xFFFFu, 0x10000u, 0x10001u})
             b.match(30, d);
     }},
    {"LengthSlots",
     [](LzStreamBuilder& b) {
         addNoise(b, 600);
         for (uint32_t len = 3; len <= 258; len += 5) b.match(len, 500);
         for (uint32_t len = 2; len <= 257; len += 7) b.repeat(0, len);
     }},
    {"LengthBonusAtLargeDistances",
     [](LzStreamBuilder& b) {
         addNoise(b, 0x40010);
         b.match(10, 0x1FFF);
         b.match(10, 0x2000);   // +1
         b.match(10, 0x3FFFF);  // +1
         b.match(10, 0x40000);  // +2
         b.match(260, 0x40000);
         b.repeat(0, 10);  // repeats and code 258 get no bonus
         b.repeatLast();
     }},
    {"LowDistanceRepeatAtStartAddsZero",
     [](LzStreamBuilder& b) {
         addNoise(b, 5000);
         // Distances whose low four extra bits are 0, as the repeat adds 0.
         for (int i = 0; i < 17; i++) b.match(4, 0x101 + 0x10 * uint32_t(i), i == 0);
         b.match(4, 0x105);  // an explicit low symbol again
     }},
    {"NewTablesMidStream",
     [](LzStreamBuilder& b) {
         addNoise(b, 50);
         b.match(9, 20);
         b.endBlockNewTables(true);  // all deltas 0: the same lengths again
         b.match(9, 20);
         b.endBlockNewTables(false);
         addNoise(b, 10);
         b.repeat(0, 5);  // old distances survive new tables
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LzStream, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// More than one window of output: matches cross the window end on the write
// side and later on the read side, and the output goes out in several flushes.
TEST(LzWindow, MatchesCrossingTheWindowEndWrap) {
    LzStreamBuilder b;
    addNoise(b, 1000);
    while (b.expected.size() < kWindowSize - 100) {
        b.match(250, 997);
        b.literal(uint8_t(b.expected.size() >> 8));
    }
    b.match(200, 5000);  // writes across the end
    addNoise(b, 40);
    b.match(100, 150);  // reads across the end
    b.match(250, kWindowSize);
    addNoise(b, 10);
    b.endFile();
    std::vector<uint8_t> packed = b.finish();
    for (int chunk : {1 << 30, 7}) {
        SCOPED_TRACE(chunk);
        MemoryIO io(packed, chunk);
        Decompressor d(&io);
        ASSERT_TRUE(d.allocateWindow());
        d.setUnpackedSize(b.expected.size());
        d.decompress(29, false);
        ASSERT_EQ(io.output.size(), b.expected.size());
        EXPECT_TRUE(io.output == b.expected);
        EXPECT_GT(io.writes, 1);
        for (int r : io.requests) {
            EXPECT_EQ(r % 16, 0);
            EXPECT_LE(r, kInputBufferSize);
        }
    }
}

// A match reaching back the whole window reads the older output right after
// the write position; a match just before it must not have touched those
// bytes (copies in whole pieces may not run past the match's end).
TEST(LzWindow, WholeWindowMatchReadsPastTheMatchBeforeIt) {
    LzStreamBuilder b;
    addNoise(b, kWindowSize + 5000);
    for (uint32_t length : {3u, 5u, 9u, 17u, 40u}) {
        b.shortMatch(100);
        b.match(20, kWindowSize);
        b.match(length, 100);
        b.match(20, kWindowSize);
        b.match(length, 3000);
        b.match(30, kWindowSize - 7);
        addNoise(b, 13);
    }
    b.endFile();
    std::vector<uint8_t> out = decodeStream(b.finish(), b.expected.size());
    ASSERT_EQ(out.size(), b.expected.size());
    EXPECT_TRUE(out == b.expected);
}

// A longest match that fills the window up to the last flushed byte must
// not make the window look empty: all of the output still comes out.
TEST(LzWindow, LongestMatchEndingOnTheFlushedPositionKeepsTheOutput) {
    LzStreamBuilder b;
    addNoise(b, 0x40000);
    while (b.expected.size() < kWindowSize - 260 - 300) {
        b.match(250, 0x40000 - 3);
        b.literal(uint8_t(b.expected.size() >> 10));
    }
    addNoise(b, kWindowSize - 260 - b.expected.size());
    b.match(260, 0x40000);  // ends exactly at window position 0
    addNoise(b, 1000);
    b.endFile();
    std::vector<uint8_t> out = decodeStream(b.finish(), b.expected.size());
    ASSERT_EQ(out.size(), b.expected.size());
    EXPECT_TRUE(out == b.expected);
}

// A block header written by hand with the runs that hit the ends of their
// tables: a zero run over the last two length codes, a repeat at the very
// first length (it repeats 0), and a repeat run past the last length.
TEST(LzTables, RunsStopAtTheEndOfTheirTable) {
    BitWriter w;
    w.put(0, 2);  // LZ block, fresh lengths
    for (int i = 0; i < 18; i++) w.put(5, 4);
    w.put(15, 4);
    w.put(5, 4);  // seven zeros, but only entries 18 and 19 remain
    // Length codes 0-17 have 5 bits each; their codes are their numbers.
    w.put(16, 5);
    w.put(0, 3);  // entries 0-2 repeat "the previous" length: 0
    w.put(9, 5);  // entry 3
    w.put(17, 5);
    w.put(127, 7);  // 138 more nines
    w.put(17, 5);
    w.put(127, 7);
    w.put(16, 5);
    w.put(7, 3);  // 10
    w.put(16, 5);
    w.put(6, 3);  // 9: main symbols 3-298 have 9 bits
    w.put(6, 5);
    w.put(17, 5);
    w.put(48, 7);  // distance symbols: 6 bits
    w.put(5, 5);
    w.put(17, 5);
    w.put(5, 7);  // low distance symbols: 5 bits
    w.put(5, 5);
    w.put(17, 5);
    w.put(127, 7);  // repeat lengths: 5 bits, the run stops at entry 403
    w.put('A' - 3, 9);
    w.put(256 - 3, 9);
    w.put(0, 2);
    std::vector<uint8_t> packed = w.bytes();
    packed.resize(packed.size() + 8, 0);
    EXPECT_EQ(decodeStream(packed, 1), std::vector<uint8_t>{'A'});
}

// Literals of one byte each (8-bit codes) make the input position exact:
// the refill moves the unread bytes to the front only once the position is
// past 16,384, and asks for the free space rounded down to 16 bytes.
TEST(LzInput, RefillMovesDataOnlyPastTheMiddle) {
    BitWriter w;
    w.put(0, 2);
    for (int i = 0; i < kLengthCodeSymbols; i++) w.put(5, 4);
    for (int i = 0; i < kTableLengths; i++) w.put(i < 255 ? 8 : i < 271 ? 12 : 0, 5);
    std::vector<uint8_t> want;
    for (int i = 0; i < 20000; i++) {
        want.push_back(uint8_t(i % 251));
        w.put(want.back(), 8);
    }
    w.put(0xFF0 + (256 - 255), 12);
    w.put(0, 2);
    std::vector<uint8_t> packed = w.bytes();
    packed.resize(packed.size() + 8, 0);

    const struct {
        int firstChunk;
        int secondRequest;
    } cases[] = {
        {16413, (0x8000 - 16413) & ~15},  // refill at position 16,384: nothing moves
        {16414, 32736},                   // at 16,385: 29 unread bytes move to the front
    };
    for (const auto& c : cases) {
        MemoryIO io(packed, c.firstChunk);
        Decompressor d(&io);
        ASSERT_TRUE(d.allocateWindow());
        d.setUnpackedSize(want.size());
        d.decompress(29, false);
        EXPECT_TRUE(io.output == want) << c.firstChunk;
        ASSERT_GE(io.requests.size(), 2u);
        EXPECT_EQ(io.requests[0], 0x8000);
        EXPECT_EQ(io.requests[1], c.secondRequest) << c.firstChunk;
    }
}

LzStreamBuilder smallStream() {
    LzStreamBuilder b;
    addNoise(b, 300);
    b.match(200, 100);
    b.endFile();
    return b;
}

TEST(LzOutput, UnpackedSizeClipsTheOutputButDecodingGoesOn) {
    LzStreamBuilder b = smallStream();
    for (uint64_t size : {uint64_t(0), uint64_t(1), uint64_t(299), uint64_t(499), uint64_t(500), uint64_t(10000)}) {
        SCOPED_TRACE(size);
        MemoryIO io(b.finish());
        Decompressor d(&io);
        ASSERT_TRUE(d.allocateWindow());
        d.setUnpackedSize(size);
        d.decompress(29, false);
        std::vector<uint8_t> want(b.expected.begin(), b.expected.begin() + long(std::min<uint64_t>(size, 500)));
        EXPECT_EQ(io.output, want);
        EXPECT_EQ(d.bytesWritten(), 500u);
    }
}

TEST(LzOutput, OnlyVersions29And36Decode) {
    LzStreamBuilder b = smallStream();
    for (int version : {20, 26, 29, 36, 50}) {
        MemoryIO io(b.finish());
        Decompressor d(&io);
        ASSERT_TRUE(d.allocateWindow());
        d.setUnpackedSize(500);
        d.decompress(version, false);
        EXPECT_EQ(io.output.size(), (version == 29 || version == 36) ? 500u : 0u) << version;
    }
}

TEST(LzOutput, ReadErrorEndsTheFileWithoutOutput) {
    MemoryIO io(smallStream().finish());
    io.failNext = true;
    Decompressor d(&io);
    ASSERT_TRUE(d.allocateWindow());
    d.setUnpackedSize(500);
    d.decompress(29, false);
    EXPECT_TRUE(io.output.empty());
}

// PPM blocks are not decoded yet: a block header that asks for one ends
// the file after what came before it.
TEST(LzOutput, PpmBlockHeaderThatCannotStartEndsTheFileCleanly) {
    LzStreamBuilder b;
    b.literals({'a', 'b', 'c'});
    b.main(256);
    b.w.put(1, 1);  // new tables follow
    b.w.align();
    b.w.putBytes({0xA0, 0x07, 0x12, 0x34, 0x56, 0x78});  // a PPM header of order 1 and some bytes
    b.literal('x');  // never reached
    std::vector<uint8_t> out = decodeStream(b.finish(), 4);
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(LzOutput, TruncatedStreamStopsCleanly) {
    LzStreamBuilder b;
    addNoise(b, 5000);
    for (int i = 0; i < 200; i++) b.match(100, 4000);
    b.endFile();
    std::vector<uint8_t> packed = b.finish();
    for (size_t cut : {size_t(0), size_t(1), size_t(100), packed.size() / 2, packed.size() - 12}) {
        std::vector<uint8_t> part(packed.begin(), packed.begin() + long(cut));
        std::vector<uint8_t> out = decodeStream(part, b.expected.size());
        EXPECT_LE(out.size(), b.expected.size());
        // The literals that lie wholly before the cut come out right.
        const size_t headerBits = 2 + 4 * kLengthCodeSymbols + 5 * kTableLengths;
        size_t good = cut * 8 > headerBits + 9 * 40 ? (cut * 8 - headerBits) / 9 - 40 : 0;
        good = std::min({good, out.size(), size_t(5000)});
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(good), b.expected.begin())) << cut;
    }
}

// Solid files continue window, distances and tables; the end code's second
// bit says whether the next file brings new tables.
TEST(LzSolid, FilesContinueTheStream) {
    LzStreamBuilder b;
    addNoise(b, 3000);
    b.match(50, 1000);
    b.endFile(false);
    std::vector<uint8_t> first = b.finish();
    size_t firstSize = b.expected.size();

    b.w = BitWriter();  // next file: no tables, reuses them
    b.repeat(0, 20);    // old distance 1000 carries over
    b.match(100, 2900);
    b.endFile(true);
    std::vector<uint8_t> second = b.finish();
    size_t secondSize = b.expected.size() - firstSize;

    b.w = BitWriter();
    b.tables();
    b.match(30, 3100);
    b.endFile();
    std::vector<uint8_t> third = b.finish();
    size_t thirdSize = b.expected.size() - firstSize - secondSize;

    MemoryIO io;
    Decompressor d(&io);
    ASSERT_TRUE(d.allocateWindow());
    io.setInput(first);
    d.setUnpackedSize(firstSize);
    d.decompress(29, false);
    io.setInput(second);
    d.setUnpackedSize(secondSize);
    d.decompress(29, true);
    io.setInput(third);
    d.setUnpackedSize(thirdSize);
    d.decompress(36, true);
    EXPECT_EQ(io.output, b.expected);

    // Without the solid flag the same second file starts from scratch.
    io.output.clear();
    io.setInput(second);
    d.setUnpackedSize(secondSize);
    d.decompress(29, false);
    EXPECT_NE(io.output, std::vector<uint8_t>(b.expected.begin() + long(firstSize),
                                              b.expected.begin() + long(firstSize + secondSize)));
}

}  // namespace
