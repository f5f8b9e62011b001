// The rule of the carry-less range coder of PPM blocks, shared by the
// decoder (ppm_model.h) and zampack's encoder: after each interval, bytes
// move (out of the encoder, into the decoder) while the top byte of low is
// settled, or while the range has grown too small, in which case the range
// is first cut back to what stays below the next 2^15 boundary.
#pragma once
#include <cstdint>

namespace ppm {

// True while one more byte must move; adjusts `range` where the rule says so.
inline bool rangeShiftDue(uint32_t low, uint32_t& range) {
    if ((low ^ (low + range)) >= (1u << 24)) {
        if (range >= (1u << 15)) return false;
        range = (0u - low) & 0x7FFF;
    }
    return true;
}

}  // namespace ppm
