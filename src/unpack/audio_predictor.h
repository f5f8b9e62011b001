// The adaptive predictor of the audio filter, one per channel. The filter
// stores each byte as the difference to its prediction; the predictor then
// learns from the restored byte and the stored difference. zampack's encoder
// runs the same predictor, so both sides stay in step by construction; the
// decoder's filter runs a restructured form of it (standard_filters.cpp)
// with the same error sums, addAudioErrors.
#pragma once
#include <cstdint>
#include <cstdlib>

// Adds a byte's seven errors to the sums: the stored difference times 8 (x)
// against nothing and against plus and minus each of the deltas d1 to d3.
inline void addAudioErrors(uint32_t* sums, int32_t x, int32_t d1, int32_t d2, int32_t d3) {
    sums[0] += uint32_t(std::abs(x));
    sums[1] += uint32_t(std::abs(x - d1));
    sums[2] += uint32_t(std::abs(x + d1));
    sums[3] += uint32_t(std::abs(x - d2));
    sums[4] += uint32_t(std::abs(x + d2));
    sums[5] += uint32_t(std::abs(x - d3));
    sums[6] += uint32_t(std::abs(x + d3));
}

struct AudioPredictor {
    uint32_t prevByte = 0;
    int32_t lastDelta = 0, d1 = 0, d2 = 0, d3 = 0;
    int32_t k1 = 0, k2 = 0, k3 = 0;
    uint32_t sums[7] = {};
    uint32_t count = 0;

    // Prediction of the next byte; only its low 8 bits matter.
    int32_t predict() {
        d3 = d2;
        d2 = lastDelta - d1;
        d1 = lastDelta;
        return (8 * int32_t(prevByte) + k1 * d1 + k2 * d2 + k3 * d3) >> 3;
    }

    // After a byte: `value` is the real byte, `residual` the stored difference.
    // Every 32 bytes the weight whose error sum was smallest moves one step.
    void update(uint32_t value, uint8_t residual) {
        lastDelta = int8_t(uint8_t(value - prevByte));
        prevByte = value;
        addAudioErrors(sums, int32_t(int8_t(residual)) * 8, d1, d2, d3);
        if ((count & 31) == 0) {
            uint32_t best = 0;
            for (uint32_t k = 1; k < 7; k++)
                if (sums[k] < sums[best]) best = k;
            for (uint32_t& sum : sums) sum = 0;
            switch (best) {
                case 1: if (k1 >= -16) k1--; break;
                case 2: if (k1 < 16) k1++; break;
                case 3: if (k2 >= -16) k2--; break;
                case 4: if (k2 < 16) k2++; break;
                case 5: if (k3 >= -16) k3--; break;
                case 6: if (k3 < 16) k3++; break;
                default: break;
            }
        }
        count++;
    }
};
