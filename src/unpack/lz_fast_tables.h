// Wide first-level tables that the LZ decoder's hot loop reads instead of the
// canonical HuffmanTable: one lookup of the next 12 stream bits yields one or
// two literals, or a whole match length with the bits it takes, one lookup
// of 10 bits yields a distance slot's base and extra-bit count, one of 10
// bits the whole length of a match at an old distance, and one of 10 bits a
// low-distance symbol with its code length. They are built
// from a HuffmanTable, by its code ranges where the codes that fit the width
// are not oversubscribed and otherwise by asking it for every prefix, so
// they decode exactly what it decodes, also for incomplete or oversubscribed
// code sets; codes longer than the table width are marked for the canonical
// lookup.
#pragma once
#include <cstdint>

#include "unpack/huffman_table.h"

constexpr int kMainFastBits = 12;
// Ten bits rather than eleven: half the entries to fill at each stream's
// start and a smaller share of the first-level cache, which measured a
// little faster on large files too; the longer distance codes are rare.
constexpr int kDistanceFastBits = 10;

// Main table entry: bits taken | extra bits << 6 | kind << 11 | value << 16.
// The bits taken sit at the bottom, so that the decoder shifts its bit
// buffer by the entry itself.
//   kind 1: one literal (value), kind 2: two literals (first in the low byte;
//           `extra` holds the first one's code length),
//   kind 3: a match length: value + the next `extra` bits is the length
//           (extra 0 when the table already took them),
//   kind 4: another symbol (256..270) in value,
//   entry 0: a code longer than kMainFastBits.
enum MainFastKind : uint32_t { FastLong = 0, FastLiteral = 1, FastLiteralPair = 2, FastLength = 3, FastOther = 4 };

inline uint32_t fastTaken(uint32_t e) { return e & 63; }
inline uint32_t fastExtra(uint32_t e) { return (e >> 6) & 31; }
inline uint32_t fastKind(uint32_t e) { return (e >> 11) & 7; }
inline uint32_t fastValue(uint32_t e) { return e >> 16; }

struct MainFastTable {
    uint32_t entries[1 << kMainFastBits];
    void build(const HuffmanTable& table);
};

// Distance table entry: (slot base + 1) | extra bits << 22 | bits taken << 27;
// for slots of fewer than 4 extra bits whose extra bits fit in the table
// width too, the entry takes them: the value is the distance and extra 0.
// Entry 0: a code longer than kDistanceFastBits.
struct DistanceFastTable {
    uint32_t entries[1 << kDistanceFastBits];
    void build(const HuffmanTable& table);
};

constexpr int kRepeatLengthFastBits = 10;

// Repeat-length table entry: the length of a match at an old distance
// (slot base + 2 + its extra bits) | bits taken (code and extra bits) << 9;
// 0 where code and extra bits do not fit in kRepeatLengthFastBits.
struct RepeatLengthFastTable {
    uint16_t entries[1 << kRepeatLengthFastBits];
    void build(const HuffmanTable& table);
};

constexpr int kLowDistanceFastBits = 10;

// Low-distance table entry: symbol | code length << 9, as the repeat-length
// table's; 0 where the code is longer than kLowDistanceFastBits.
struct LowDistanceFastTable {
    uint16_t entries[1 << kLowDistanceFastBits];
    void build(const HuffmanTable& table);
};
