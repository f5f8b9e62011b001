#include "unpack/lz_fast_tables.h"

#include "unpack/lz_tables.h"

#include <algorithm>

namespace {

// What a code's prefixes hold in a table: `entry` plus, for the r-th prefix
// of the code's range, row[r] where a row is given, else the `extra` stream
// bits after the code (bits 0 of the range first) times `step`.
struct CodeEntries {
    uint32_t entry;
    uint32_t extra = 0;
    uint32_t step = 0;
    const uint32_t* row = nullptr;
};

// What codeEntries(context, symbol, length) says of a code.
using CodeEntriesOf = CodeEntries (*)(void* context, uint32_t symbol, uint32_t length);

// Fills a table of `width` bits (at most kMainFastBits) from what
// `codeEntries` says of each code of up to `width` bits, 0 where the code is
// longer: by the code ranges where they hold, else prefix by prefix as
// the canonical search decodes each (the oversubscribed code sets). One body for all
// the tables, which keeps the module small; the codes are few.
void fillTable(const HuffmanTable& table, int width, uint32_t* entries, CodeEntriesOf codeEntries, void* context) {
    // Entries p .. p + count - 1, the r-th and following prefixes of their code.
    auto fill = [&](uint32_t p, uint32_t r, uint32_t count, uint32_t symbol, uint32_t length) {
        CodeEntries c = codeEntries(context, symbol, length);
        uint32_t shift = uint32_t(width) - length - c.extra;
        uint32_t* out = entries + p - r;
        if (c.row != nullptr) {
            for (uint32_t end = r + count; r < end; r++) out[r] = c.entry + c.row[r];
        } else {
            // The value steps every 1 << shift entries: a plain store per
            // entry within each group (most tables are filled this way).
            for (uint32_t end = r + count; r < end;) {
                uint32_t value = c.entry + (r >> shift) * c.step;
                uint32_t groupEnd = ((r >> shift) + 1) << shift;
                if (groupEnd > end) groupEnd = end;
                std::fill(out + r, out + groupEnd, value);
                r = groupEnd;
            }
        }
    };
    int32_t end = table.forEachCodeRange(width, [&](uint32_t first, uint32_t symbol, uint32_t length) {
        fill(first, 0, 1u << (uint32_t(width) - length), symbol, length);
    });
    if (end >= 0) {
        for (uint32_t p = uint32_t(end); p < (1u << width); p++) entries[p] = 0;
        return;
    }
    for (uint32_t p = 0; p < (1u << width); p++) {
        uint32_t e = table.search(p << (16 - width), 1);
        uint32_t length = e >> 16;
        if (length > uint32_t(width))
            entries[p] = 0;
        else
            fill(p, p & ((1u << (uint32_t(width) - length)) - 1), 1, e & 0xFFFF, length);
    }
}

// The tables of 16-bit entries, through a table of 32-bit ones.
void fillSmallTable(const HuffmanTable& table, int width, uint16_t* entries, CodeEntriesOf codeEntries) {
    uint32_t wide[1u << kRepeatLengthFastBits > 1u << kLowDistanceFastBits ? 1u << kRepeatLengthFastBits
                                                                             : 1u << kLowDistanceFastBits];
    fillTable(table, width, wide, codeEntries, nullptr);
    for (uint32_t p = 0; p < (1u << width); p++) entries[p] = uint16_t(wide[p]);
}

uint32_t mainEntry(uint32_t value, uint32_t taken, uint32_t extra, MainFastKind kind) {
    return taken | extra << 6 | uint32_t(kind) << 11 | value << 16;
}

}  // namespace

void MainFastTable::build(const HuffmanTable& table) {
    // The code after a first literal of L bits lies in the 12 - L bits that
    // follow it, whichever literal came first: one row per L, at offset
    // 1 << (12 - L), of what those bits add to a literal's entry (making it
    // a pair where they start a literal's code).
    struct PairRows {
        const HuffmanTable* table;
        uint32_t rowsBuilt;  // bit L: the row of L
        uint32_t rows[1u << kMainFastBits];
    } pairs;
    pairs.table = &table;
    pairs.rowsBuilt = 0;
    fillTable(
        table, kMainFastBits, entries,
        [](void* context, uint32_t symbol, uint32_t length) -> CodeEntries {
            if (symbol >= 256 && symbol < 271) return {mainEntry(symbol, length, 0, FastOther)};
            if (symbol >= 271) {
                uint32_t k = symbol - 271;
                uint32_t base = kLengthBase[k] + 3u;
                uint32_t extra = kLengthBits[k];
                // The length's extra bits come with the code where both fit.
                if (length + extra > uint32_t(kMainFastBits)) return {mainEntry(base, length, extra, FastLength)};
                return {mainEntry(base, length + extra, 0, FastLength), extra, 1u << 16};
            }
            PairRows& pairs = *static_cast<PairRows*>(context);
            uint32_t rest = kMainFastBits - length;
            uint32_t* row = pairs.rows + (1u << rest);
            if ((pairs.rowsBuilt >> length & 1) == 0) {
                // The row is a table of `rest` bits of the same codes.
                fillTable(
                    *pairs.table, int(rest), row,
                    [](void* first, uint32_t second, uint32_t bits) -> CodeEntries {
                        uint32_t firstLength = *static_cast<uint32_t*>(first);
                        if (second >= 256) return {0};
                        return {bits | firstLength << 6 | (uint32_t(FastLiteralPair) - uint32_t(FastLiteral)) << 11 |
                                second << 24};
                    },
                    &length);
                pairs.rowsBuilt |= 1u << length;
            }
            return {mainEntry(symbol, length, 0, FastLiteral), 0, 0, row};
        },
        &pairs);
}

void DistanceFastTable::build(const HuffmanTable& table) {
    fillTable(
        table, kDistanceFastBits, entries,
        [](void*, uint32_t slot, uint32_t length) -> CodeEntries {
            // Symbols past the slots never come out of a table of 60 symbols.
            if (slot >= uint32_t(kDistanceSymbols)) return {0};
            uint32_t base = kDistanceSlots.base[slot] + 1;
            uint32_t extra = kDistanceSlots.bits[slot];
            // The few extra bits of the short slots come with the code when they fit.
            if (extra < 4 && length + extra <= uint32_t(kDistanceFastBits))
                return {base | (length + extra) << 27, extra, 1};
            return {base | extra << 22 | length << 27};
        },
        nullptr);
}

void RepeatLengthFastTable::build(const HuffmanTable& table) {
    fillSmallTable(table, kRepeatLengthFastBits, entries, [](void*, uint32_t slot, uint32_t length) -> CodeEntries {
        // Symbols past the slots never come out of a table of 28 symbols.
        if (slot >= uint32_t(kRepeatLengthSymbols)) return {0};
        uint32_t extra = kLengthBits[slot];
        if (length + extra > uint32_t(kRepeatLengthFastBits)) return {0};
        return {(kLengthBase[slot] + 2u) | (length + extra) << 9, extra, 1};
    });
}

void LowDistanceFastTable::build(const HuffmanTable& table) {
    fillSmallTable(table, kLowDistanceFastBits, entries, [](void*, uint32_t symbol, uint32_t length) -> CodeEntries {
        // Symbols past 16 never come out of a table of 17 symbols.
        return {symbol < uint32_t(kLowDistanceSymbols) ? symbol | length << 9 : 0u};
    });
}
