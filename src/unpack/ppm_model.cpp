/*
 * Decodes PPM blocks. ppmStart reads the flags byte, an optional memory size, an optional escape
 * byte and the first four code bytes, and restarts the model when asked. ppmDecodeByte splits the
 * coder's range by the current context's frequencies. After each escape it uses the parent
 * contexts, with already-tried symbols masked. Any inconsistency gives -1, after which ppmReset
 * restores a small model.
 */
#include "unpack/ppm_model.h"

#include "common/exit_code.h"

using namespace ppm;

bool PpmModel::ppmStart(PpmInput& input, int32_t& escape) {
    input_ = &input;
    const uint32_t flags = input.nextByte();
    uint32_t mib = 0;
    // Bit 0x20 starts a new model of the next byte plus one MiB; without it the existing model
    // carries on, so one must exist.
    if (flags & 0x20)
        mib = uint32_t(input.nextByte()) + 1;
    else if (!model_.memory.hasHeap())
        return false;
    // The escape byte comes before the four code bytes, so the reads must happen in this order.
    if (flags & 0x40) escape = input.nextByte();
    low_ = code_ = 0;
    range_ = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code_ = (code_ << 8) | input.nextByte();
    if (flags & 0x20) {
        int order = int(flags & 0x1F) + 1;
        // Orders above 16 go up in steps of 3: a field of 20 gives 21, then 16 + 5 * 3 = 31, and
        // the largest field, 31, gives 64.
        if (order > 16) order = 16 + (order - 16) * 3;
        // Order 1 frees the model, so later blocks without a fresh start also fail.
        if (order == 1) {
            model_.memory.freeMemory();
            return false;
        }
#ifdef KX_FUZZ_BUILD
        // Fuzz builds only: the sanitizer poisons every page of an
        // allocation, which would make each run cost its 256 MiB; random
        // data needs no more than a few MiB of model to reach every path.
        if (mib > 4) mib = 4;
#endif
        if (!model_.memory.startMemory(mib)) outOfMemory();
        model_.initModel(order);
    }
    return model_.currentContext != 0;
}

void PpmModel::ppmReset() {
    model_.memory.freeMemory();
    if (!model_.memory.startMemory(1)) outOfMemory();
    model_.initModel(2);
}

int PpmModel::ppmDecodeByte() {
    PpmContextModel& m = model_;
    uint8_t* ctx = m.current();
    if (ctx == nullptr) return -1;
    uint32_t lowCount, highCount, count;
    const uint32_t n = stateCount(ctx);
    if (n > 1) {
        uint8_t* const states = m.checkedStates(ctx, n);
        const uint32_t scale = totalFreq(ctx);
        if (states == nullptr || scale == 0 || (range_ /= scale) == 0) return -1;
        // After range /= scale, count is the cumulative frequency the code falls on. For example,
        // range 0x10000 and scale 100 give 655, and code - low = 30000 then gives count 45.
        count = (code_ - low_) / range_;
        if (count >= scale) return -1;
        uint8_t* s = states;
        uint32_t hi = s[1];
        if (count < hi) {
            lowCount = 0;
            highCount = hi;
            m.firstStateHit(ctx, s);
        } else {
            if (m.lastState == nullptr) return -1;
            uint32_t i = 1;
            for (; i < n; i++) {
                s += kStateSize;
                hi += s[1];
                if (hi > count) break;
            }
            if (i < n) {
                lowCount = hi - s[1];
                highCount = hi;
                m.stateHit(ctx, s);
            } else {
                lowCount = hi;
                highCount = scale;
                m.contextEscape(states, n);
            }
        }
    } else {
        uint16_t* p = m.oneStateProbability(ctx);
        if (p == nullptr) return -1;
        // A one-symbol context codes its symbol against a total of 2^14 with the probability at p.
        range_ >>= 14;
        count = (code_ - low_) / range_;
        if (count < *p) {
            lowCount = 0;
            highCount = *p;
            m.oneStateHit(ctx, p);
        } else {
            lowCount = *p;
            highCount = 0x4000;
            m.oneStateEscape(ctx, p);
        }
    }
    // Narrows the range to the chosen interval [lowCount, highCount); a zero range could not hold
    // any further symbol.
    low_ += range_ * lowCount;
    range_ *= highCount - lowCount;
    if (range_ == 0) return -1;

    // Each pass while lastState is null moves to the parent context and codes against its unmasked
    // symbols plus the estimated escape.
    while (m.lastState == nullptr) {
        normalise();
        ctx = m.climbToParent();
        if (ctx == nullptr) return -1;
        uint32_t escape;
        See2Estimator* e = m.escapeEstimator(ctx, escape);
        if (e == nullptr) return -1;
        uint8_t* list[256];
        uint32_t hi;
        const int k = m.collectUnmasked(ctx, list, hi);
        if (k < 0) return -1;
        const uint32_t scale = escape + hi;
        if ((range_ /= scale) == 0) return -1;
        count = (code_ - low_) / range_;
        if (count >= scale) return -1;
        // Walks the running sum of the listed frequencies until it passes count; list[j] is then
        // the symbol whose interval holds count.
        if (count < hi) {
            uint32_t sum = 0;
            int j = 0;
            while ((sum += list[j][1]) <= count) j++;
            lowCount = sum - list[j][1];
            highCount = sum;
            m.maskedHit(ctx, e, list[j]);
        } else {
            lowCount = hi;
            highCount = scale;
            m.maskedEscape(ctx, e, list, k, scale);
        }
        low_ += range_ * lowCount;
        range_ *= highCount - lowCount;
        if (range_ == 0) return -1;
    }
    const int c = m.finishSymbol();
    if (c < 0) return -1;
    normalise();
    return c;
}
