#include "unpack/lz_fast_tables.h"

#include "unpack/lz_tables.h"

namespace {

// The canonical decode of a prefix whose top `width` bits are real and the
// rest zero: symbol | length << 16, or 0 when the code is longer than width.
uint32_t prefixCode(const HuffmanTable& table, uint32_t prefix, int width) {
    uint32_t e = table.lookup(prefix << (16 - width));
    return int(e >> 16) <= width ? e : 0;
}

uint32_t mainEntry(uint32_t value, uint32_t taken, uint32_t extra, MainFastKind kind) {
    return taken | extra << 6 | uint32_t(kind) << 11 | value << 16;
}

}  // namespace

void MainFastTable::build(const HuffmanTable& table) {
    constexpr uint32_t kMask = (1u << kMainFastBits) - 1;
    for (uint32_t p = 0; p <= kMask; p++) {
        uint32_t e = prefixCode(table, p, kMainFastBits);
        if (e == 0) {
            entries[p] = 0;
            continue;
        }
        uint32_t symbol = e & 0xFFFF;
        uint32_t length = e >> 16;
        if (symbol < 256) {
            // A second literal whose code fits in the bits left.
            uint32_t rest = kMainFastBits - length;
            if (rest > 0) {
                uint32_t e2 = prefixCode(table, (p << length) & kMask, kMainFastBits);
                if (e2 != 0 && (e2 & 0xFFFF) < 256 && (e2 >> 16) <= rest) {
                    entries[p] = mainEntry(symbol | (e2 & 0xFF) << 8, length + (e2 >> 16), length, FastLiteralPair);
                    continue;
                }
            }
            entries[p] = mainEntry(symbol, length, 0, FastLiteral);
        } else if (symbol >= 271) {
            uint32_t k = symbol - 271;
            uint32_t base = kLengthBase[k] + 3u;
            uint32_t extra = kLengthBits[k];
            if (length + extra <= uint32_t(kMainFastBits)) {
                uint32_t bits = (p >> (kMainFastBits - length - extra)) & ((1u << extra) - 1);
                entries[p] = mainEntry(base + bits, length + extra, 0, FastLength);
            } else {
                entries[p] = mainEntry(base, length, extra, FastLength);
            }
        } else {
            entries[p] = mainEntry(symbol, length, 0, FastOther);
        }
    }
}

void DistanceFastTable::build(const HuffmanTable& table) {
    for (uint32_t p = 0; p < (1u << kDistanceFastBits); p++) {
        uint32_t e = prefixCode(table, p, kDistanceFastBits);
        uint32_t slot = e & 0xFFFF;
        // Symbols past the slots never come out of a table of 60 symbols.
        if (e == 0 || slot >= uint32_t(kDistanceSymbols)) {
            entries[p] = 0;
            continue;
        }
        uint32_t length = e >> 16;
        uint32_t base = kDistanceSlots.base[slot] + 1;
        uint32_t extra = kDistanceSlots.bits[slot];
        // The few extra bits of the short slots come with the code when they fit.
        if (extra < 4 && length + extra <= uint32_t(kDistanceFastBits)) {
            base += (p >> (kDistanceFastBits - length - extra)) & ((1u << extra) - 1);
            length += extra;
            extra = 0;
        }
        entries[p] = base | extra << 22 | length << 27;
    }
}
