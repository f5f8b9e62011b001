// Constant tables of the LZ codes: length slots, short distances, distance
// slots and the sizes of the four code tables in a block header.
#pragma once
#include <cstdint>

constexpr int kMainSymbols = 299;
constexpr int kDistanceSymbols = 60;
constexpr int kLowDistanceSymbols = 17;
constexpr int kRepeatLengthSymbols = 28;
constexpr int kLengthCodeSymbols = 20;
constexpr int kTableLengths = kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;

constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct DistanceSlots {
    uint32_t base[kDistanceSymbols];
    uint8_t bits[kDistanceSymbols];
};

// Extra-bit counts 0 (4 slots), 1..15 (2 each), 16 (14), 18 (12); each base
// is the sum of the ranges before it.
constexpr DistanceSlots makeDistanceSlots() {
    DistanceSlots t{};
    int slot = 0;
    uint32_t base = 0;
    auto add = [&](uint8_t bits, int count) {
        for (int i = 0; i < count; i++) {
            t.base[slot] = base;
            t.bits[slot] = bits;
            base += 1u << bits;
            slot++;
        }
    };
    add(0, 4);
    for (uint8_t b = 1; b <= 15; b++) add(b, 2);
    add(16, 14);
    add(18, 12);
    return t;
}
constexpr DistanceSlots kDistanceSlots = makeDistanceSlots();
static_assert(kDistanceSlots.base[4] == 4 && kDistanceSlots.base[6] == 8 && kDistanceSlots.base[10] == 32,
              "distance slots");
static_assert(kDistanceSlots.base[32] == 0x10000 && kDistanceSlots.base[34] == 0x20000, "distance slots");
static_assert(kDistanceSlots.base[48] == 0x100000 && kDistanceSlots.base[59] == 0x3C0000, "distance slots");
