// Code layout of the version 29 LZ stream as the encoder uses it: the
// decoder's own tables, plus the symbol numbers and the slot searches.
#pragma once
#include <cstdint>

#include "unpack/lz_tables.h"

namespace lzenc {

namespace lz {

constexpr int MainSymbols = kMainSymbols;
constexpr int DistanceSymbols = kDistanceSymbols;
constexpr int LowDistanceSymbols = kLowDistanceSymbols;
constexpr int RepeatLengthSymbols = kRepeatLengthSymbols;
constexpr int AllLengths = kTableLengths;  // 404
constexpr int LengthCodeSymbols = kLengthCodeSymbols;
constexpr int MaxCodeLength = 15;

constexpr int SymEndOfBlock = 256;
constexpr int SymFilter = 257;
constexpr int SymRepeatLast = 258;
constexpr int SymRepeatOld = 259;   // 259..262
constexpr int SymShort = 263;       // 263..270
constexpr int SymNewMatch = 271;    // 271..298
constexpr int LowRepeatSymbol = 16;

constexpr uint32_t WindowSize = 0x400000;

inline constexpr const uint8_t (&lengthBase)[28] = kLengthBase;
inline constexpr const uint8_t (&lengthBits)[28] = kLengthBits;
inline constexpr const uint8_t (&shortDistanceBase)[8] = kShortDistanceBase;
inline constexpr const uint8_t (&shortDistanceBits)[8] = kShortDistanceBits;

// Slot of a length value 0..255 (the decoded length minus its fixed offset).
inline int lengthSlot(uint32_t v) {
    if (v < 8) return int(v);
    int k = 8;
    while (k < 27 && lengthBase[k + 1] <= v) k++;
    return k;
}

inline uint32_t distanceBits(int slot) { return kDistanceSlots.bits[slot]; }
inline uint32_t distanceBase(int slot) { return kDistanceSlots.base[slot]; }
// Slot of a distance minus one (0..0x3FFFFF).
inline int distanceSlot(uint32_t x) {
    if (x < 4) return int(x);
    if (x < 0x20000) {
        int hb = 31 - __builtin_clz(x);
        return 2 * hb + int((x >> (hb - 1)) & 1);
    }
    if (x < 0x100000) return 34 + int((x - 0x20000) >> 16);
    return 48 + int((x - 0x100000) >> 18);
}

// New matches at long distances are decoded one or two bytes longer than coded.
inline uint32_t lengthBonus(uint32_t distance) {
    return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}

}  // namespace lz

}  // namespace lzenc
