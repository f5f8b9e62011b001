// Codes one byte through the PPM context model with any range encoder that
// offers encode(low, size, total) and encodeBit(escape, p): the intervals
// are the ones the decoder (unpack/ppm_model.cpp) reads, and the model is
// updated by the same step functions, so encoder and decoder stay in step.
#pragma once
#include <cstdint>

#include "unpack/ppm_context_model.h"

namespace ppmenc {

// False when the model cannot code the byte (a broken model; never for a
// model that only this coder has driven).
template <class Coder>
bool encodePpmSymbol(ppm::PpmContextModel& m, Coder& rc, uint8_t symbol) {
    using namespace ppm;
    uint8_t* ctx = m.current();
    if (ctx == nullptr) return false;
    const uint32_t n = stateCount(ctx);
    if (n > 1) {
        uint8_t* const states = m.checkedStates(ctx, n);
        if (states == nullptr) return false;
        const uint32_t scale = totalFreq(ctx);
        uint8_t* s = states;
        if (s[0] == symbol) {
            rc.encode(0, s[1], scale);
            m.firstStateHit(ctx, s);
        } else {
            if (m.lastState == nullptr) return false;
            uint32_t low = s[1];
            uint32_t i = 1;
            for (; i < n; i++) {
                s += kStateSize;
                if (s[0] == symbol) break;
                low += s[1];
            }
            if (i < n) {
                rc.encode(low, s[1], scale);
                m.stateHit(ctx, s);
            } else {
                rc.encode(low, scale - low, scale);
                m.contextEscape(states, n);
            }
        }
    } else {
        uint16_t* p = m.oneStateProbability(ctx);
        if (p == nullptr) return false;
        const bool escape = onlyState(ctx)[0] != symbol;
        rc.encodeBit(escape, *p);
        if (escape)
            m.oneStateEscape(ctx, p);
        else
            m.oneStateHit(ctx, p);
    }
    while (m.lastState == nullptr) {
        ctx = m.climbToParent();
        if (ctx == nullptr) return false;
        uint32_t escape;
        See2Estimator* e = m.escapeEstimator(ctx, escape);
        if (e == nullptr) return false;
        uint8_t* list[256];
        uint32_t sum;
        const int k = m.collectUnmasked(ctx, list, sum);
        if (k < 0) return false;
        uint32_t low = 0;
        int j = 0;
        for (; j < k; j++) {
            if (list[j][0] == symbol) break;
            low += list[j][1];
        }
        if (j < k) {
            rc.encode(low, list[j][1], sum + escape);
            m.maskedHit(ctx, e, list[j]);
        } else {
            rc.encode(sum, escape, sum + escape);
            m.maskedEscape(ctx, e, list, k, sum + escape);
        }
    }
    return m.finishSymbol() >= 0;
}

}  // namespace ppmenc
