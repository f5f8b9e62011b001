// Range encoder of PPM blocks: the carry-less coder whose decoder is in
// unpack/ppm_model.h. Intervals are given as (low, size) of a total, or,
// for one-state contexts, as a bit against a probability of 0x4000.
#pragma once
#include <cstdint>
#include <vector>

#include "unpack/ppm_range_coder.h"

namespace ppmenc {

class PpmRangeEncoder {
public:
    explicit PpmRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

    void encode(uint32_t low, uint32_t size, uint32_t total) {
        range_ /= total;
        low_ += low * range_;
        range_ *= size;
        normalise();
    }
    // escape false: the symbol of probability p (of 0x4000); true: the rest.
    void encodeBit(bool escape, uint32_t p) {
        range_ >>= 14;
        if (escape) {
            low_ += p * range_;
            range_ *= 0x4000 - p;
        } else {
            range_ *= p;
        }
        normalise();
    }
    // The four bytes that let the decoder finish; the coder is spent.
    void flush() {
        for (int i = 0; i < 4; i++) {
            out_.push_back(uint8_t(low_ >> 24));
            low_ <<= 8;
        }
    }

private:
    void normalise() {
        while (ppm::rangeShiftDue(low_, range_)) {
            out_.push_back(uint8_t(low_ >> 24));
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    std::vector<uint8_t>& out_;
    uint32_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
};

}  // namespace ppmenc
