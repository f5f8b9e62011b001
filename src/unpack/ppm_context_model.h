// The PPM context model (order 2 to 64): contexts and their symbol
// statistics in PpmMemory, one-state contexts with their own probability
// table, secondary escape estimation, information inheritance when contexts
// grow, and the restart when memory runs out. It knows nothing of range
// coding: a coder (the decoder here, the encoder in zampack, a reference
// coder in tests) asks it for the intervals of one symbol step and reports
// which interval was taken, through the step functions below, so the
// decoder and every encoder update the model by the same code.
//
// References in records are positions in the memory; a context or state
// array found outside the unit area makes the step report a broken model,
// so damaged input can never lead an access outside the memory.
#pragma once
#include <cstdint>
#include <cstring>

#include "unpack/ppm_memory.h"

namespace ppm {

constexpr uint32_t kStateSize = 6;
constexpr uint32_t kMaxFreq = 124;
constexpr int kMaxOrder = 64;

// Records:
//   state:   [0] symbol, [1] freq, [2..5] child
//   context: [0..1] stateCount, [2..3] totalFreq, [4..7] states,
//            [8..11] parent; with one state, that state is bytes 2..7.
inline uint32_t stateChild(const uint8_t* s) { return load32(s + 2); }
inline void setStateChild(uint8_t* s, uint32_t v) { store32(s + 2, v); }
inline uint32_t stateCount(const uint8_t* c) { return load16(c); }
inline uint32_t totalFreq(const uint8_t* c) { return load16(c + 2); }
inline void setTotalFreq(uint8_t* c, uint32_t v) { store16(c + 2, v); }
inline uint32_t statesRef(const uint8_t* c) { return load32(c + 4); }
inline uint32_t parentRef(const uint8_t* c) { return load32(c + 8); }
inline uint8_t* onlyState(uint8_t* c) { return c + 2; }

struct See2Estimator {
    uint16_t sum;
    uint8_t shift;
    uint8_t count;
};

class PpmContextModel {
public:
    // Starts the model of the given order (2..64) in the memory already
    // started; also the start of a new block with new parameters.
    void initModel(int order);
    // Empty model in the same memory: at start and when memory runs out.
    void resetModel();

    // --- One symbol step. A coder runs them in this order:
    //   current(); if stateCount > 1: checkedStates(), then one of
    //   firstStateHit / stateHit / contextEscape; else oneStateProbability()
    //   and oneStateHit / oneStateEscape. While lastState is null:
    //   climbToParent(), escapeEstimator(), collectUnmasked(), then
    //   maskedHit or maskedEscape. Finally finishSymbol().
    //   Any null result means the model is broken (damaged input).

    uint8_t* context(uint32_t ref) const {
        return ref > memory.textPos && ref <= memory.heapEnd ? memory.at(ref) : nullptr;
    }
    uint8_t* current() const { return context(currentContext); }
    // The states of a context with n > 1 states, or null when outside.
    uint8_t* checkedStates(const uint8_t* ctx, uint32_t n) const {
        uint32_t ref = statesRef(ctx);
        if (ref <= memory.textPos || ref > memory.heapEnd || memory.heapEnd + kUnitSize - ref < n * kStateSize)
            return nullptr;
        return memory.at(ref);
    }

    // The first (most probable) state was coded; its interval is
    // [0, freq) of totalFreq.
    void firstStateHit(uint8_t* ctx, uint8_t* s) {
        const uint32_t hi = s[1];
        lastHit = 2 * hi > totalFreq(ctx) ? 1 : 0;
        runCount += lastHit;
        lastState = s;
        s[1] = uint8_t(hi + 4);
        setTotalFreq(ctx, totalFreq(ctx) + 4);
        if (hi + 4 > kMaxFreq) rescaleContext(ctx);
    }
    // A later state s (not the first) was coded.
    void stateHit(uint8_t* ctx, uint8_t* s) {
        lastHit = 0;
        lastState = s;
        s[1] = uint8_t(s[1] + 4);
        setTotalFreq(ctx, totalFreq(ctx) + 4);
        if (s[1] > s[1 - int(kStateSize)]) {
            swapStates(s, s - kStateSize);
            lastState = s - kStateSize;
            if (lastState[1] > kMaxFreq) rescaleContext(ctx);
        }
    }
    // None of the n states: escape to the parent; all n are masked.
    void contextEscape(uint8_t* states, uint32_t n) {
        highSymbolFlag = highSymbol[lastState[0]];
        lastHit = 0;
        maskedCount = n;
        lastState = nullptr;
        for (uint32_t i = 0; i < n; i++) symbolMask[states[i * kStateSize]] = maskStamp;
    }

    // Probability (of 0x4000) that a one-state context codes its symbol;
    // null when the parent is outside. Needs lastState.
    uint16_t* oneStateProbability(uint8_t* ctx) {
        const uint8_t* parent = context(parentRef(ctx));
        if (parent == nullptr || lastState == nullptr) return nullptr;
        const uint8_t* s = onlyState(ctx);
        highSymbolFlag = highSymbol[lastState[0]];
        uint32_t j = lastHit + suffixCountClass[(stateCount(parent) - 1) & 255] + highSymbolFlag +
                     2 * highSymbol[s[0]] + (runCount < 0 ? 32 : 0);
        return &oneStateProb[(s[1] - 1) & 127][j];
    }
    void oneStateHit(uint8_t* ctx, uint16_t* p) {
        uint8_t* s = onlyState(ctx);
        lastState = s;
        if (s[1] < 128) s[1]++;
        *p = uint16_t(*p + 128 - ((*p + 32) >> 7));
        lastHit = 1;
        runCount++;
    }
    void oneStateEscape(uint8_t* ctx, uint16_t* p) {
        *p = uint16_t(*p - ((*p + 32) >> 7));
        escapeInit = kEscapeInit[(*p >> 10) & 15];
        maskedCount = 1;
        symbolMask[onlyState(ctx)[0]] = maskStamp;
        lastHit = 0;
        lastState = nullptr;
    }

    // After an escape: the nearest parent with unmasked symbols becomes
    // the current context. Null past the order-0 context or outside.
    uint8_t* climbToParent() {
        uint8_t* c = current();
        for (int steps = 0; c != nullptr && steps <= 2 * kMaxOrder + 2; steps++) {
            orderDrop++;
            currentContext = parentRef(c);
            c = context(currentContext);
            if (c == nullptr || stateCount(c) != maskedCount) return c;
        }
        return nullptr;
    }
    // The escape estimator of a context after escapes, and the escape
    // frequency it gives. Null when the parent is outside.
    See2Estimator* escapeEstimator(uint8_t* ctx, uint32_t& escape) {
        const uint32_t n = stateCount(ctx);
        if (n == 256) {
            escape = 1;
            return &fixedEstimator;
        }
        const uint8_t* parent = context(parentRef(ctx));
        if (parent == nullptr) return nullptr;
        const uint32_t d = n - maskedCount;
        uint32_t x = (int32_t(d) < int32_t(stateCount(parent)) - int32_t(n) ? 1 : 0) +
                     (totalFreq(ctx) < 11 * n ? 2 : 0) + (maskedCount > d ? 4 : 0) + highSymbolFlag;
        See2Estimator* e = &escapeEstimators[countClass[(d - 1) & 255]][x & 15];
        uint32_t r = e->sum >> e->shift;
        e->sum = uint16_t(e->sum - r);
        escape = r != 0 ? r : 1;
        return e;
    }
    // The unmasked states in array order, with the sum of their freqs.
    // Returns their number, or -1 when the context has no valid array.
    int collectUnmasked(uint8_t* ctx, uint8_t** list, uint32_t& sum) const {
        const uint32_t n = stateCount(ctx);
        uint8_t* s = n > 1 ? checkedStates(ctx, n) : nullptr;
        if (s == nullptr) return -1;
        int k = 0;
        sum = 0;
        for (uint32_t i = 0; i < n; i++, s += kStateSize) {  // without branches: the masks are unpredictable
            const uint32_t keep = symbolMask[s[0]] != maskStamp ? 1 : 0;
            list[k] = s;
            k += int(keep);
            sum += s[1] & (0u - keep);
        }
        return k;
    }
    void maskedHit(uint8_t* ctx, See2Estimator* e, uint8_t* s) {
        if (e->shift < 7 && --e->count == 0) {
            e->sum = uint16_t(e->sum << 1);
            e->count = uint8_t(3 << e->shift);
            e->shift++;
        }
        lastState = s;
        s[1] = uint8_t(s[1] + 4);
        setTotalFreq(ctx, totalFreq(ctx) + 4);
        if (s[1] > kMaxFreq) rescaleContext(ctx);
        maskStamp++;
        runCount = runCountInit;
    }
    void maskedEscape(uint8_t* ctx, See2Estimator* e, uint8_t* const* list, int k, uint32_t scale) {
        for (int i = 0; i < k; i++) symbolMask[list[i][0]] = maskStamp;
        e->sum = uint16_t(e->sum + scale);
        maskedCount = stateCount(ctx);
    }

    // The symbol of lastState has been coded: moves to the next context,
    // growing the model. Returns the symbol, or -1 when the model broke.
    int finishSymbol() {
        const int c = lastState[0];
        const uint32_t child = stateChild(lastState);
        if (orderDrop == 0 && child > memory.textPos) {
            currentContext = topContext = child;
        } else {
            updateTree();
            if (maskStamp == 0) {
                maskStamp = 1;
                std::memset(symbolMask, 0, sizeof(symbolMask));
            }
        }
        return broken ? -1 : c;
    }

    PpmMemory memory;
    uint32_t currentContext = 0;
    uint32_t topContext = 0;
    uint8_t* lastState = nullptr;
    uint32_t maskedCount = 0;
    uint32_t escapeInit = 0;
    int32_t orderDrop = 0;
    int orderLimit = 0;
    int32_t runCount = 0;
    int32_t runCountInit = 0;
    uint8_t symbolMask[256] = {};
    uint8_t maskStamp = 1;
    uint8_t lastHit = 0;
    uint8_t highSymbolFlag = 0;
    bool broken = false;  // a reference pointed outside the unit area
    uint16_t oneStateProb[128][64] = {};
    See2Estimator escapeEstimators[25][16] = {};
    See2Estimator fixedEstimator = {};
    uint8_t countClass[256] = {};
    uint8_t suffixCountClass[256] = {};
    uint8_t highSymbol[256] = {};

    // Copies the whole model state (memory included) from another model;
    // false when the memory for it cannot be had.
    bool copyFrom(const PpmContextModel& other);

private:
    static constexpr uint8_t kEscapeInit[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

    static void swapStates(uint8_t* a, uint8_t* b) {
        uint8_t t[kStateSize];
        std::memcpy(t, a, kStateSize);
        std::memcpy(a, b, kStateSize);
        std::memcpy(b, t, kStateSize);
    }
    // The state of `symbol` among a context's states; null if absent or
    // the context is outside.
    uint8_t* findState(uint8_t* ctx, uint8_t symbol) const;
    void rescaleContext(uint8_t* ctx);
    void updateTree();
    uint32_t growBranch(bool skip, uint8_t* p1);
    void restart();
};

}  // namespace ppm
