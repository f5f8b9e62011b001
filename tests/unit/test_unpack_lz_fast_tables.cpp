// The wide first-level tables of the LZ decoder against the canonical
// HuffmanTable on random valid, incomplete and oversubscribed length sets:
// for every 16-bit peek, what an entry says (symbols, length, bits taken)
// must be what canonical decoding of the same bits gives.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/lz_fast_tables.h"
#include "unpack/lz_tables.h"
#include "test_code_lengths.h"

namespace {

using unpacktest::kAllCodeLengths;
using unpacktest::randomCodeLengths;

// Canonical decode of the bits of `peek` from bit `at` on (first bit on top).
uint32_t canonicalAt(const HuffmanTable& t, uint32_t peek, uint32_t at) { return t.search((peek << at) & 0xFFFF, 1); }

// For 30 random length sets of n symbols of each kind (any lengths, prefix
// codes, complete codes): the canonical table, the wide table built from it,
// and `check(fast, canonical, peek)` for 16-bit peeks a few apart.
template <class Fast, class Check>
void forRandomTables(uint32_t seed, int n, Check check) {
    // The same generator draws both the length sets and the peek steps, so each test's rounds are
    // reproducible from its seed.
    std::mt19937 rng(seed);
    // Ninety rounds: rounds 0-29 use the first kind in kAllCodeLengths, 30-59 the second and 60-89
    // the third.
    for (int round = 0; round < 30 * 3; round++) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> lengths = randomCodeLengths(rng, n, kAllCodeLengths[round / 30]);
        HuffmanTable t;
        t.clear();
        t.build(lengths.data(), n);
        // One object is shared by every round and every call with the same Fast, so each build(t)
        // has to replace everything the previous round left, or stale entries would be checked.
        static Fast fast;
        fast.build(t);
        // Steps of 1 to 7 bytes visit roughly a quarter of the 65,536 peeks per round, a different
        // set each round.
        for (uint32_t peek = 0; peek < 0x10000; peek += 1 + rng() % 7) {
            check(fast, t, peek);
            // An ASSERT inside the lambda only returns from the lambda; this check stops the loop
            // at the first fatal failure instead of reporting thousands more.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(LzFastTables, MainEntriesDecodeAsTheCanonicalTable) {
    forRandomTables<MainFastTable>(12, kMainSymbols, [](const MainFastTable& fast, const HuffmanTable& t, uint32_t peek) {
        // The entry is chosen by the top kMainFastBits bits of the peek; lower bits only matter
        // when a code or its extra bits are longer than that.
        uint32_t e = fast.entries[peek >> (16 - kMainFastBits)];
        uint32_t first = canonicalAt(t, peek, 0);
        uint32_t symbol = first & 0xFFFF, bits = first >> 16;
        uint32_t taken = fastTaken(e), extra = fastExtra(e), value = fastValue(e);
        switch (fastKind(e)) {
            // A long entry gives no symbol, so the only thing to check is that the canonical code
            // really does not fit in the table's width.
            case FastLong: ASSERT_GT(bits, uint32_t(kMainFastBits)) << peek; break;
            case FastLiteral:
                ASSERT_EQ(symbol, value) << peek;
                ASSERT_EQ(bits, taken) << peek;
                break;
            // Two literals in one entry: the low byte of value is the first, the next byte the
            // second, extra holds the first code's length and taken both codes' lengths.
            case FastLiteralPair: {
                uint32_t second = canonicalAt(t, peek, bits);
                ASSERT_EQ(symbol, value & 0xFF) << peek;
                ASSERT_EQ(bits, extra) << peek;
                ASSERT_EQ(second & 0xFFFF, value >> 8) << peek;
                ASSERT_EQ(bits + (second >> 16), taken) << peek;
                break;
            }
            // Length symbols start at 271. When extra is 0 the entry already holds the length with
            // its extra bits added and takes them; otherwise it takes only the code and leaves
            // kLengthBits[k] bits to read.
            case FastLength: {
                ASSERT_GE(symbol, 271u) << peek;
                uint32_t k = symbol - 271, want = kLengthBase[k] + 3u;
                uint32_t all = bits + kLengthBits[k];
                // The extra bits follow the code: with bits 3, two extra bits and peek 0xB000,
                // (0xB000 << 3) & 0xFFFF is 0x8000, whose top two bits give 2.
                if (extra == 0) want += kLengthBits[k] ? ((peek << bits) & 0xFFFF) >> (16 - kLengthBits[k]) : 0;
                ASSERT_EQ(extra == 0 ? all : bits, taken) << peek;
                ASSERT_EQ(extra == 0 ? 0u : kLengthBits[k], extra) << peek;
                ASSERT_EQ(want, value) << peek;
                break;
            }
            // Symbols 256-270 pass through unchanged for the decoder to handle.
            case FastOther:
                ASSERT_TRUE(symbol >= 256 && symbol < 271) << peek;
                ASSERT_EQ(symbol, value) << peek;
                ASSERT_EQ(bits, taken) << peek;
                break;
            default: FAIL() << "kind " << fastKind(e);
        }
    });
}

TEST(LzFastTables, DistanceEntriesGiveTheSlotsBaseAndExtraBits) {
    forRandomTables<DistanceFastTable>(60, kDistanceSymbols, [](const DistanceFastTable& fast, const HuffmanTable& t,
                                                                uint32_t peek) {
        uint32_t e = fast.entries[peek >> (16 - kDistanceFastBits)];
        uint32_t c = canonicalAt(t, peek, 0);
        uint32_t slot = c & 0xFFFF, bits = c >> 16;
        // A zero entry means the distance code is longer than the table covers.
        if (e == 0) {
            ASSERT_GT(bits, uint32_t(kDistanceFastBits)) << peek;
            return;
        }
        uint32_t extra = kDistanceSlots.bits[slot];
        // Extra bits are folded into the entry only when there are fewer than 4 of them and code
        // plus extra bits fit in kDistanceFastBits.
        bool folded = extra < 4 && bits + extra <= uint32_t(kDistanceFastBits);
        uint32_t want = kDistanceSlots.base[slot] + 1;
        if (folded && extra > 0) want += ((peek << bits) & 0xFFFF) >> (16 - extra);
        // Entry layout: bits 0-21 hold the slot base plus one plus any folded bits, bits 22-26 the
        // extra bits still to read, bits 27 up the bits taken.
        ASSERT_EQ(e & 0x3FFFFF, want) << peek;
        ASSERT_EQ((e >> 22) & 31, folded ? 0 : extra) << peek;
        ASSERT_EQ(e >> 27, folded ? bits + extra : bits) << peek;
    });
}

TEST(LzFastTables, RepeatLengthEntriesGiveTheWholeLength) {
    forRandomTables<RepeatLengthFastTable>(28, kRepeatLengthSymbols, [](const RepeatLengthFastTable& fast,
                                                                        const HuffmanTable& t, uint32_t peek) {
        uint32_t e = fast.entries[peek >> (16 - kRepeatLengthFastBits)];
        uint32_t c = canonicalAt(t, peek, 0);
        uint32_t slot = c & 0xFFFF, bits = c >> 16, extra = kLengthBits[slot];
        if (e == 0) {
            ASSERT_GT(bits + extra, uint32_t(kRepeatLengthFastBits)) << peek;
            return;
        }
        // Repeat lengths are always folded whole: the low 9 bits hold base plus 2 plus the extra
        // bits, the rest the total bits taken.
        uint32_t want = kLengthBase[slot] + 2u + (extra ? ((peek << bits) & 0xFFFF) >> (16 - extra) : 0);
        ASSERT_EQ(e & 511, want) << peek;
        ASSERT_EQ(e >> 9, bits + extra) << peek;
    });
}

TEST(LzFastTables, LowDistanceEntriesGiveTheSymbolAndItsLength) {
    forRandomTables<LowDistanceFastTable>(17, kLowDistanceSymbols, [](const LowDistanceFastTable& fast,
                                                                      const HuffmanTable& t, uint32_t peek) {
        uint32_t e = fast.entries[peek >> (16 - kLowDistanceFastBits)];
        uint32_t c = canonicalAt(t, peek, 0);
        if (e == 0) {
            ASSERT_GT(c >> 16, uint32_t(kLowDistanceFastBits)) << peek;
            return;
        }
        // Low distance entries hold the symbol in the low 9 bits and the code length above them.
        ASSERT_EQ(e & 511, c & 0xFFFF) << peek;
        ASSERT_EQ(e >> 9, c >> 16) << peek;
    });
}

}  // namespace
