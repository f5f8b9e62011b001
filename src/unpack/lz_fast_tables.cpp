#include "unpack/lz_fast_tables.h"

#include "unpack/lz_tables.h"

namespace {

// The canonical decode of every prefix of `width` bits whose rest is zero:
// symbol | length << 16, or 0 when the code is longer than width. Where the
// codes of up to width bits are not oversubscribed, the limit search gives
// each code the range of prefixes that canonical order assigns it, so the
// ranges are filled in order; otherwise every prefix asks the table.
void prefixCodes(const HuffmanTable& table, int width, uint32_t* out) {
    uint32_t size = 1u << width;
    uint32_t used = 0;  // prefixes taken by the codes of up to width bits
    for (int len = 1; len <= width; len++)
        used += (table.firstIndex[len + 1] - table.firstIndex[len]) << (width - len);
    if (used > size) {
        for (uint32_t p = 0; p < size; p++) {
            uint32_t e = table.search(p << (16 - width), 1);
            out[p] = int(e >> 16) <= width ? e : 0;
        }
        return;
    }
    uint32_t p = 0;
    for (int len = 1; len <= width; len++) {
        for (uint32_t i = table.firstIndex[len]; i < table.firstIndex[len + 1]; i++) {
            uint32_t e = table.symbols[i] | uint32_t(len) << 16;
            for (uint32_t end = p + (1u << (width - len)); p < end; p++) out[p] = e;
        }
    }
    for (; p < size; p++) out[p] = 0;
}

// The entries of a table of 16-bit entries and `width` bits: what `entry`
// makes of the prefix, its code's symbol and length, or 0 where the code is
// longer than the width.
template <class Entry>
void fillSmallTable(const HuffmanTable& table, int width, uint16_t* entries, Entry entry) {
    uint32_t codes[1u << kRepeatLengthFastBits > 1u << kLowDistanceFastBits ? 1u << kRepeatLengthFastBits
                                                                             : 1u << kLowDistanceFastBits];
    prefixCodes(table, width, codes);
    for (uint32_t p = 0; p < (1u << width); p++) {
        uint32_t e = codes[p];
        entries[p] = e == 0 ? 0 : uint16_t(entry(p, e & 0xFFFF, e >> 16));
    }
}

uint32_t mainEntry(uint32_t value, uint32_t taken, uint32_t extra, MainFastKind kind) {
    return taken | extra << 6 | uint32_t(kind) << 11 | value << 16;
}

}  // namespace

void MainFastTable::build(const HuffmanTable& table) {
    constexpr uint32_t kMask = (1u << kMainFastBits) - 1;
    uint32_t codes[1u << kMainFastBits];
    prefixCodes(table, kMainFastBits, codes);
    for (uint32_t p = 0; p <= kMask; p++) {
        uint32_t e = codes[p];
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
                uint32_t e2 = codes[(p << length) & kMask];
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
    uint32_t codes[1u << kDistanceFastBits];
    prefixCodes(table, kDistanceFastBits, codes);
    for (uint32_t p = 0; p < (1u << kDistanceFastBits); p++) {
        uint32_t e = codes[p];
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

void RepeatLengthFastTable::build(const HuffmanTable& table) {
    fillSmallTable(table, kRepeatLengthFastBits, entries, [](uint32_t p, uint32_t slot, uint32_t length) {
        // Symbols past the slots never come out of a table of 28 symbols.
        uint32_t extra = slot < uint32_t(kRepeatLengthSymbols) ? kLengthBits[slot] : 99;
        if (length + extra > uint32_t(kRepeatLengthFastBits)) return 0u;
        uint32_t bits = (p >> (kRepeatLengthFastBits - length - extra)) & ((1u << extra) - 1);
        return (kLengthBase[slot] + 2u + bits) | (length + extra) << 9;
    });
}

void LowDistanceFastTable::build(const HuffmanTable& table) {
    fillSmallTable(table, kLowDistanceFastBits, entries, [](uint32_t, uint32_t symbol, uint32_t length) {
        // Symbols past 16 never come out of a table of 17 symbols.
        return symbol < uint32_t(kLowDistanceSymbols) ? symbol | length << 9 : 0u;
    });
}
