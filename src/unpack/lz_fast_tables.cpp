#include "unpack/lz_fast_tables.h"

#include "unpack/lz_tables.h"

namespace {

// The canonical decode of every prefix of `width` bits whose rest is zero:
// symbol | length << 16, or 0 when the code is longer than width. Asks the
// table for each prefix: for the oversubscribed code sets, where the code
// ranges do not say what a prefix decodes to.
void prefixCodes(const HuffmanTable& table, int width, uint32_t* out) {
    for (uint32_t p = 0; p < (1u << width); p++) {
        uint32_t e = table.lookup(p << (16 - width));
        out[p] = int(e >> 16) <= width ? e : 0;
    }
}

// Fills a table of `width` bits with what `entry` makes of each prefix, its
// code's symbol and length, or 0 where the code is longer than the width:
// by the code ranges where they hold, else prefix by prefix.
template <class T, class Entry>
void fillByCodes(const HuffmanTable& table, int width, T* entries, Entry entry) {
    int32_t end = table.forEachCodeRange(width, [&](uint32_t first, uint32_t symbol, uint32_t length) {
        for (uint32_t p = first; p < first + (1u << (width - length)); p++) entries[p] = T(entry(p, symbol, length));
    });
    if (end >= 0) {
        for (uint32_t p = uint32_t(end); p < (1u << width); p++) entries[p] = 0;
        return;
    }
    uint32_t codes[1u << kMainFastBits];
    prefixCodes(table, width, codes);
    for (uint32_t p = 0; p < (1u << width); p++) {
        uint32_t e = codes[p];
        entries[p] = e == 0 ? 0 : T(entry(p, e & 0xFFFF, e >> 16));
    }
}

uint32_t mainEntry(uint32_t value, uint32_t taken, uint32_t extra, MainFastKind kind) {
    return taken | extra << 6 | uint32_t(kind) << 11 | value << 16;
}

// What a second literal in the 12 - `length` bits after a first literal of
// `length` bits adds to the first one's entry (making it a pair), or 0;
// `second` is the canonical decode of those bits, as lookup() gives it.
uint32_t pairPart(uint32_t second, uint32_t length) {
    uint32_t symbol = second & 0xFFFF, bits = second >> 16;
    if (symbol >= 256 || bits == 0 || bits > kMainFastBits - length) return 0;
    return bits | length << 6 | (uint32_t(FastLiteralPair) - uint32_t(FastLiteral)) << 11 | symbol << 24;
}

// A match length's entry: the extra bits taken with the code where both fit.
uint32_t lengthEntry(uint32_t p, uint32_t symbol, uint32_t length) {
    uint32_t k = symbol - 271;
    uint32_t base = kLengthBase[k] + 3u;
    uint32_t extra = kLengthBits[k];
    if (length + extra > uint32_t(kMainFastBits)) return mainEntry(base, length, extra, FastLength);
    uint32_t bits = (p >> (kMainFastBits - length - extra)) & ((1u << extra) - 1);
    return mainEntry(base + bits, length + extra, 0, FastLength);
}

}  // namespace

void MainFastTable::build(const HuffmanTable& table) {
    constexpr uint32_t kMask = (1u << kMainFastBits) - 1;
    // The code after a first literal of L bits lies in the 12 - L bits that
    // follow it, whichever literal came first: one row per L, at offset
    // 1 << (12 - L), of what those bits add to a literal's entry.
    uint32_t pairRows[1u << kMainFastBits];
    uint32_t rowsBuilt = 0;  // bit L: the row of L
    int32_t end = table.forEachCodeRange(kMainFastBits, [&](uint32_t first, uint32_t symbol, uint32_t length) {
        uint32_t n = 1u << (kMainFastBits - length);
        uint32_t* out = entries + first;
        if (symbol < 256) {
            uint32_t* row = pairRows + n;
            if ((rowsBuilt >> length & 1) == 0) {
                for (uint32_t r = 0; r < n; r++)
                    row[r] = pairPart(table.lookup(r << length << (16 - kMainFastBits)), length);
                rowsBuilt |= 1u << length;
            }
            uint32_t single = mainEntry(symbol, length, 0, FastLiteral);
            for (uint32_t r = 0; r < n; r++) out[r] = single + row[r];
        } else if (symbol >= 271) {
            for (uint32_t r = 0; r < n; r++) out[r] = lengthEntry(first + r, symbol, length);
        } else {
            uint32_t other = mainEntry(symbol, length, 0, FastOther);
            for (uint32_t r = 0; r < n; r++) out[r] = other;
        }
    });
    if (end >= 0) {
        for (uint32_t p = uint32_t(end); p <= kMask; p++) entries[p] = 0;
        return;
    }
    uint32_t codes[1u << kMainFastBits];
    prefixCodes(table, kMainFastBits, codes);
    for (uint32_t p = 0; p <= kMask; p++) {
        uint32_t e = codes[p];
        uint32_t symbol = e & 0xFFFF;
        uint32_t length = e >> 16;
        if (e == 0)
            entries[p] = 0;
        else if (symbol < 256)
            entries[p] = mainEntry(symbol, length, 0, FastLiteral) + pairPart(codes[(p << length) & kMask], length);
        else if (symbol >= 271)
            entries[p] = lengthEntry(p, symbol, length);
        else
            entries[p] = mainEntry(symbol, length, 0, FastOther);
    }
}

void DistanceFastTable::build(const HuffmanTable& table) {
    fillByCodes(table, kDistanceFastBits, entries, [](uint32_t p, uint32_t slot, uint32_t length) {
        // Symbols past the slots never come out of a table of 60 symbols.
        if (slot >= uint32_t(kDistanceSymbols)) return 0u;
        uint32_t base = kDistanceSlots.base[slot] + 1;
        uint32_t extra = kDistanceSlots.bits[slot];
        // The few extra bits of the short slots come with the code when they fit.
        if (extra < 4 && length + extra <= uint32_t(kDistanceFastBits)) {
            base += (p >> (kDistanceFastBits - length - extra)) & ((1u << extra) - 1);
            length += extra;
            extra = 0;
        }
        return base | extra << 22 | length << 27;
    });
}

void RepeatLengthFastTable::build(const HuffmanTable& table) {
    fillByCodes(table, kRepeatLengthFastBits, entries, [](uint32_t p, uint32_t slot, uint32_t length) {
        // Symbols past the slots never come out of a table of 28 symbols.
        uint32_t extra = slot < uint32_t(kRepeatLengthSymbols) ? kLengthBits[slot] : 99;
        if (length + extra > uint32_t(kRepeatLengthFastBits)) return 0u;
        uint32_t bits = (p >> (kRepeatLengthFastBits - length - extra)) & ((1u << extra) - 1);
        return (kLengthBase[slot] + 2u + bits) | (length + extra) << 9;
    });
}

void LowDistanceFastTable::build(const HuffmanTable& table) {
    fillByCodes(table, kLowDistanceFastBits, entries, [](uint32_t, uint32_t symbol, uint32_t length) {
        // Symbols past 16 never come out of a table of 17 symbols.
        return symbol < uint32_t(kLowDistanceSymbols) ? symbol | length << 9 : 0u;
    });
}
