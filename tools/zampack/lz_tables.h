// Code layout of the version 29 LZ stream as the decoder reads it: alphabet
// sizes, length slots, short and long distance slots.
#pragma once
#include <cstdint>

namespace lzenc {

namespace lz {

constexpr int MainSymbols = 299;
constexpr int DistanceSymbols = 60;
constexpr int LowDistanceSymbols = 17;
constexpr int RepeatLengthSymbols = 28;
constexpr int AllLengths = MainSymbols + DistanceSymbols + LowDistanceSymbols + RepeatLengthSymbols;  // 404
constexpr int LengthCodeSymbols = 20;
constexpr int MaxCodeLength = 15;

constexpr int SymEndOfBlock = 256;
constexpr int SymFilter = 257;
constexpr int SymRepeatLast = 258;
constexpr int SymRepeatOld = 259;   // 259..262
constexpr int SymShort = 263;       // 263..270
constexpr int SymNewMatch = 271;    // 271..298
constexpr int LowRepeatSymbol = 16;

constexpr uint32_t WindowSize = 0x400000;

constexpr uint8_t lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                    2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t shortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t shortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Slot of a length value 0..255 (the decoded length minus its fixed offset).
inline int lengthSlot(uint32_t v) {
    if (v < 8) return int(v);
    int k = 8;
    while (k < 27 && lengthBase[k + 1] <= v) k++;
    return k;
}

// Distance slots: bits 0 (4 slots), 1..15 (2 slots each), 16 (14 slots), 18 (12 slots).
inline uint32_t distanceBits(int slot) {
    if (slot < 4) return 0;
    if (slot < 34) return uint32_t(slot / 2 - 1);
    if (slot < 48) return 16;
    return 18;
}
inline uint32_t distanceBase(int slot) {
    if (slot < 4) return uint32_t(slot);
    if (slot < 34) {
        uint32_t k = uint32_t(slot / 2);
        return (slot & 1) ? (3u << (k - 1)) : (1u << k);
    }
    if (slot < 48) return 0x20000u + uint32_t(slot - 34) * 0x10000u;
    return 0x100000u + uint32_t(slot - 48) * 0x40000u;
}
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
