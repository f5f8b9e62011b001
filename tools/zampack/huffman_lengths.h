// Code lengths and canonical codes for the encoder's Huffman tables, in the
// canonical order the decoder rebuilds: by length, ties by symbol value.
#pragma once
#include <cstdint>

namespace lzenc {

// Optimal prefix code lengths for freq[0..n-1], no length above maxLength.
// Unused symbols get 0; a single used symbol gets length 1.
void buildCodeLengths(const uint32_t* freq, int n, int maxLength, uint8_t* lengths);

// Canonical code values (right-aligned, `lengths[s]` bits) for each symbol.
void buildCanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes);

}  // namespace lzenc
