// Code bytes for the standard filters. The decoder knows a standard filter
// only by the length and CRC-32 of its code (and a valid check byte), so the
// encoder makes code of that length whose CRC comes out right.
#pragma once
#include <cstdint>
#include <vector>

namespace lzenc {

enum StandardFilter {
    StdFilterE8 = 1,
    StdFilterE8E9 = 2,
    StdFilterItanium = 3,
    StdFilterRgb = 4,
    StdFilterAudio = 5,
    StdFilterDelta = 6,
    StdFilterCase = 7,
};

// The code bytes for standard filter `number` (1..7). False for an unknown number.
bool standardFilterCode(int number, std::vector<uint8_t>& code);

}  // namespace lzenc
