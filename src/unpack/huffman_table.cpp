#include "unpack/huffman_table.h"

#include <cstring>

void HuffmanTable::clear() { std::memset(this, 0, sizeof(*this)); }

void HuffmanTable::build(const uint8_t* lengths, int n) {
    if (n > kMaxTableSymbols) n = kMaxTableSymbols;
    // Four counts side by side: runs of equal lengths, which are common,
    // would otherwise wait on one counter in memory.
    uint32_t counts[4][16] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; k++) counts[k][lengths[i + k] & 15]++;
    for (; i < n; i++) counts[0][lengths[i] & 15]++;
    uint32_t count[16];
    for (int len = 0; len < 16; len++) count[len] = counts[0][len] + counts[1][len] + counts[2][len] + counts[3][len];
    count[0] = 0;
    std::memset(symbols, 0, sizeof(symbols));
    limit[0] = 0;
    firstIndex[0] = 0;
    uint32_t next[16];
    next[0] = 0;
    uint32_t total = 0;
    for (int len = 1; len < 16; len++) {
        total = (total + count[len]) * 2;
        uint32_t l = total << (15 - len);
        limit[len] = l > 0xFFFF ? 0xFFFF : l;
        firstIndex[len] = firstIndex[len - 1] + count[len - 1];
        next[len] = firstIndex[len];
    }
    for (int s = 0; s < n; s++) {
        int len = lengths[s] & 15;
        if (len != 0) symbols[next[len]++] = uint16_t(s);
    }
    symbolCount = uint32_t(n);
}

void HuffmanTable::buildQuick() {
    // Mostly the short codes are not oversubscribed and their ranges fill
    // the quick table in order.
    int32_t end = forEachCodeRange(kQuickBits, [this](uint32_t first, uint32_t symbol, uint32_t length) {
        uint16_t e = uint16_t(symbol | length << 12);
        for (uint32_t p = first; p < first + (1u << (kQuickBits - length)); p++) quick[p] = e;
    });
    if (end >= 0) {
        for (uint32_t p = uint32_t(end); p < (1u << kQuickBits); p++) quick[p] = 0;
        return;
    }
    // Otherwise the search decodes each prefix.
    for (uint32_t p = 0; p < (1u << kQuickBits); p++) {
        uint32_t e = search(p << (16 - kQuickBits), 1);
        quick[p] = e >> 16 <= uint32_t(kQuickBits) ? uint16_t((e & 0xFFF) | (e >> 16) << 12) : 0;
    }
}
