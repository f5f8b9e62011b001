// Huffman decoding against a direct transcription of the limit search, for
// valid, incomplete and oversubscribed length sets: neither the quick table
// nor a search started past the lengths a code is known to exceed may change
// which symbol comes out or how many bits it takes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/huffman_table.h"
#include "test_code_lengths.h"

namespace {

struct Decoded {
    uint32_t symbol;
    int bits;
};

// The search as the format defines it, on the table's limits.
Decoded referenceDecode(const HuffmanTable& t, uint32_t peek) {
    uint32_t v = peek & 0xFFFE;
    int len = 15;
    for (int l = 1; l <= 14; l++)
        if (v < t.limit[l]) {
            len = l;
            break;
        }
    uint32_t i = t.firstIndex[len] + ((v - t.limit[len - 1]) >> (16 - len));
    if (i >= t.symbolCount) i = 0;
    return {t.symbols[i], len};
}

Decoded decodeAt(const HuffmanTable& t, uint32_t peek) {
    uint8_t buf[8] = {uint8_t(peek >> 8), uint8_t(peek), 0, 0, 0, 0, 0, 0};
    BitReader in{0, 0, buf};
    uint32_t s = t.decode(in);
    return {s, in.bytePos * 8 + in.bitPos};
}

void expectSameAsReference(const std::vector<uint8_t>& lengths) {
    HuffmanTable t;
    t.clear();
    t.build(lengths.data(), int(lengths.size()));
    t.buildQuick();
    for (uint32_t peek = 0; peek < 0x10000; peek++) {
        Decoded want = referenceDecode(t, peek);
        Decoded got = decodeAt(t, peek);
        ASSERT_EQ(got.symbol, want.symbol) << std::hex << peek;
        ASSERT_EQ(got.bits, want.bits) << std::hex << peek;
        // The search alone, from the shortest length, from the code's own
        // and from one between.
        for (uint32_t shortest : {1u, uint32_t(want.bits + 1) / 2, uint32_t(want.bits)}) {
            uint32_t e = t.search(peek, shortest);
            ASSERT_EQ(e & 0xFFFF, want.symbol) << std::hex << peek << " from " << shortest;
            ASSERT_EQ(int(e >> 16), want.bits) << std::hex << peek << " from " << shortest;
        }
    }
}

TEST(HuffmanTable, AllLengthsZeroTakeFifteenBitsAndGiveSymbolZero) {
    std::vector<uint8_t> lengths(20, 0);
    HuffmanTable t;
    t.clear();
    t.build(lengths.data(), 20);
    t.buildQuick();
    EXPECT_EQ(decodeAt(t, 0x1234).symbol, 0u);
    EXPECT_EQ(decodeAt(t, 0x1234).bits, 15);
    HuffmanTable cleared;
    cleared.clear();
    EXPECT_EQ(decodeAt(cleared, 0xFFFF).bits, 15);
}

TEST(HuffmanTable, SingleOneBitCode) {
    std::vector<uint8_t> lengths(28, 0);
    lengths[9] = 1;
    HuffmanTable t;
    t.clear();
    t.build(lengths.data(), 28);
    t.buildQuick();
    for (int l = 1; l < 16; l++) EXPECT_EQ(t.limit[l], 0x8000u);
    EXPECT_EQ(decodeAt(t, 0x0000).symbol, 9u);
    EXPECT_EQ(decodeAt(t, 0x7FFF).bits, 1);
}

TEST(HuffmanTable, CanonicalCodesDecodeTheirSymbols) {
    // Lengths 2, 3, 3, 4, 4, 0, 12, 12: codes 00, 010, 011, 1000, 1001, -, 101000000000, ...
    std::vector<uint8_t> lengths = {2, 3, 3, 4, 4, 0, 12, 12};
    HuffmanTable t;
    t.clear();
    t.build(lengths.data(), int(lengths.size()));
    t.buildQuick();
    const struct {
        uint32_t peek;
        uint32_t symbol;
        int bits;
    } cases[] = {{0x0000, 0, 2}, {0x4000, 1, 3}, {0x6000, 2, 3}, {0x8000, 3, 4},
                 {0x9000, 4, 4}, {0xA000, 6, 12}, {0xA010, 7, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(decodeAt(t, c.peek).symbol, c.symbol) << std::hex << c.peek;
        EXPECT_EQ(decodeAt(t, c.peek).bits, c.bits) << std::hex << c.peek;
    }
}

// Any lengths, prefix codes and complete ones (whose quick table is filled
// by code ranges).
TEST(HuffmanTable, QuickTableAgreesWithTheSearchOnAnyLengths) {
    std::mt19937 rng(29);
    for (int round = 0; round < 40 * 3; round++) {
        int n = round % 2 ? 299 : 20 + int(rng() % 60);
        std::vector<uint8_t> lengths = unpacktest::randomCodeLengths(rng, n, unpacktest::kAllCodeLengths[round / 40]);
        // High nibbles must be ignored.
        lengths[0] |= 0xF0;
        SCOPED_TRACE(round);
        expectSameAsReference(lengths);
    }
}

}  // namespace
