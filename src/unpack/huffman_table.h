// Canonical prefix code decoding for the LZ tables. The code lengths come
// from the stream unchecked, so an incomplete or oversubscribed set must still
// decode deterministically: the limit search below defines the result, and
// the quick table only caches it for codes of up to kQuickBits bits. The
// quick table is built on request: the LZ decoder reads its four tables
// through wide tables of its own and asks the search only for what those
// leave out, so only the table of the length codes needs it.
#pragma once
#include <cstdint>

#include "unpack/bit_reader.h"

constexpr int kMaxTableSymbols = 299;
constexpr int kQuickBits = 10;

struct HuffmanTable {
    uint32_t symbolCount;
    uint32_t limit[16];
    uint32_t firstIndex[16];
    uint16_t symbols[kMaxTableSymbols];
    // Indexed by the top kQuickBits bits of the peek: symbol | length << 12,
    // or 0 when the code is longer than kQuickBits.
    uint16_t quick[1 << kQuickBits];

    void clear();
    // lengths: n bytes whose low 4 bits are code lengths (0 = absent), n <= 299.
    // Builds the limits and symbols; the quick table keeps what it held.
    void build(const uint8_t* lengths, int n);
    // The quick table of the codes build() made; lookup() and decode() need it.
    void buildQuick();
    // The code at the front of the 16 bits `v` (first bit on top) by the
    // limit search alone, for a code known to be at least `shortest` bits
    // long: symbol | length << 16. Takes no reader, so that the caller's
    // reader can stay in registers.
    __attribute__((always_inline)) uint32_t search(uint32_t v, uint32_t shortest) const {
        v &= 0xFFFE;  // the 16th bit never counts
        uint32_t len = shortest;
        while (len < 15 && v >= limit[len]) len++;
        uint32_t i = firstIndex[len] + ((v - limit[len - 1]) >> (16 - len));
        if (i >= symbolCount) i = 0;
        return symbols[i] | len << 16;
    }

    // The code at the front of `v` through the quick table: symbol | length << 16.
    __attribute__((always_inline)) uint32_t lookup(uint32_t v) const {
        uint32_t e = quick[(v & 0xFFFE) >> (16 - kQuickBits)];
        if (e != 0) return (e & 0xFFF) | (e >> 12) << 16;
        return search(v, kQuickBits + 1);
    }
    // Calls range(first, symbol, length) for every code of up to `width`
    // bits (at most 14), in canonical order: the code's prefixes of `width`
    // bits are first up to first + (1 << (width - length)) - 1, and the
    // ranges follow one another from prefix 0. Returns the prefix after the
    // last range (all later prefixes start longer codes), or -1 without a
    // call where the codes of up to `width` bits are oversubscribed: the
    // limit search then hands the prefixes out otherwise, so only search()
    // tells what they decode to.
    template <class Range>
    int32_t forEachCodeRange(int width, Range range) const {
        uint32_t used = 0;
        for (int len = 1; len <= width; len++) used += (firstIndex[len + 1] - firstIndex[len]) << (width - len);
        if (used > (1u << width)) return -1;
        uint32_t first = 0;
        for (int len = 1; len <= width; len++) {
            for (uint32_t i = firstIndex[len]; i < firstIndex[len + 1]; i++) {
                range(first, uint32_t(symbols[i]), uint32_t(len));
                first += 1u << (width - len);
            }
        }
        return int32_t(first);
    }

    uint32_t decode(BitReader& in) const {
        uint32_t e = lookup(in.peekBits());
        in.skipBits(int(e >> 16));
        return e & 0xFFFF;
    }
};
