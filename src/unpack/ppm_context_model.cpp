/*
 * Sets up, grows and copies the PPM model whose single-step functions live in the class. initModel
 * fills the class tables and calls resetModel, which builds an order-0 root context holding all
 * 256 symbols and seeds the probability and escape tables. After each coded symbol, finishSymbol
 * may call updateTree, which adds the symbol to every context it escaped from and uses growBranch
 * to create the missing higher-order contexts. rescaleContext halves a context's frequencies once
 * one passes kMaxFreq. Bad references set broken, and memory exhaustion calls restart.
 */
#include "unpack/ppm_context_model.h"

namespace ppm {

namespace {

// Column-group constants for oneStateProb; resetModel divides each by row+2, so rows of higher
// one-state frequency start with a higher probability.
constexpr uint16_t kOneStateEscapeInit[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

// Out-of-class definition of the static member, needed where it is odr-used under pre-C++17 rules.
constexpr uint8_t PpmContextModel::kEscapeInit[16];

void PpmContextModel::initModel(int order) {
    // The masks start zeroed, and a symbol counts as masked only when its entry equals maskStamp,
    // so a stamp of 1 leaves every symbol unmasked.
    maskStamp = 1;
    orderLimit = order;
    resetModel();
    for (int i = 0; i < 256; i++) {
        // Indexed by the parent's stateCount-1: a parent with 2 states gives index 1, class 2.
        suffixCountClass[i] = uint8_t(i == 0 ? 0 : i == 1 ? 2 : i <= 10 ? 4 : 6);
        // Bytes 0x40 and up give 8. The largest oneStateProbability column is then 1+6+8+16+32 =
        // 63, inside the 64 columns.
        highSymbol[i] = uint8_t(i < 0x40 ? 0 : 8);
    }
    // 0, 1, 2, then 3 once, 4 twice, 5 three times, ...
    for (int i = 0, value = 0, left = 1; i < 256; i++) {
        // Traced: indexes 0..2 give 0..2, index 3 gives 3, indexes 4 and 5 give 4, and so on.
        // Index 255 gets 24, the last of the 25 escapeEstimators rows.
        countClass[i] = uint8_t(value);
        if (i < 3) {
            value++;
        } else if (--left == 0) {
            value++;
            left = value - 2;
        }
    }
    fixedEstimator.sum = 0;
    fixedEstimator.shift = 7;
    fixedEstimator.count = 64;
}

void PpmContextModel::resetModel() {
    std::memset(symbolMask, 0, sizeof(symbolMask));
    memory.initMemory();
    broken = false;
    // For example, order 6 gives -7. A negative runCount selects the +32 column group in
    // oneStateProbability.
    runCountInit = -(orderLimit < 12 ? orderLimit : 12) - 1;

    // Parent 0 marks the order-0 context, where climbToParent and growBranch stop.
    const uint32_t root = memory.allocContext();
    currentContext = topContext = root;
    uint8_t* c = memory.at(root);
    store16(c, 256);
    // 256 states of frequency 1, plus one.
    setTotalFreq(c, 257);
    store32(c + 8, 0);
    orderDrop = orderLimit;
    // A unit holds two states, as the (count+1)/2 unit counts in rescaleContext show, so 256
    // states take 128 units.
    const uint32_t states = memory.allocUnits(128);
    store32(c + 4, states);
    uint8_t* s = memory.at(states);
    for (int i = 0; i < 256; i++, s += kStateSize) {
        s[0] = uint8_t(i);
        s[1] = 1;
        setStateChild(s, 0);
    }
    // Gives oneStateProbability and contextEscape a state to read before the first symbol.
    lastState = memory.at(states);
    runCount = runCountInit;
    lastHit = 0;
    for (int i = 0; i < 128; i++)
        for (int k = 0; k < 8; k++) {
            // Eight constants fill all 64 columns, since each value is repeated at k, k+8, ...,
            // k+56.
            const uint16_t v = uint16_t(0x4000 - kOneStateEscapeInit[k] / (i + 2));
            for (int m = 0; m < 64; m += 8) oneStateProb[i][k + m] = v;
        }
    for (int i = 0; i < 25; i++)
        for (int k = 0; k < 16; k++) escapeEstimators[i][k] = {uint16_t((5 * i + 10) << 3), 3, 4};
}

void PpmContextModel::restart() {
    resetModel();
    // finishSymbol sees the zero stamp, clears symbolMask and sets the stamp back to 1.
    maskStamp = 0;  // the caller clears the masks
}

uint8_t* PpmContextModel::findState(uint8_t* ctx, uint8_t symbol) const {
    if (ctx == nullptr) return nullptr;
    const uint32_t n = stateCount(ctx);
    // A single state lives inline in the context record, not in a state array.
    if (n == 1) return onlyState(ctx)[0] == symbol ? onlyState(ctx) : nullptr;
    uint8_t* s = checkedStates(ctx, n);
    if (s == nullptr) return nullptr;
    for (uint32_t i = 0; i < n; i++, s += kStateSize)
        if (s[0] == symbol) return s;
    return nullptr;
}

void PpmContextModel::rescaleContext(uint8_t* ctx) {
    const uint32_t oldCount = stateCount(ctx);
    uint8_t* const states = memory.at(statesRef(ctx));
    // The coded state goes to the front.
    for (uint8_t* s = lastState; s != states; s -= kStateSize) swapStates(s, s - kStateSize);
    states[1] = uint8_t(states[1] + 4);
    setTotalFreq(ctx, totalFreq(ctx) + 4);
    // escape is the part of totalFreq that no state holds; it shrinks below by each old frequency.
    uint32_t escape = totalFreq(ctx) - states[1];
    // With adder 1 a frequency of 1 halves to 1 and 7 to 4. At full order (orderDrop 0) 1 becomes
    // 0, and that state is dropped below.
    const uint32_t adder = orderDrop != 0 ? 1 : 0;
    states[1] = uint8_t((states[1] + adder) >> 1);
    uint32_t sum = states[1];
    for (uint32_t i = 1; i < oldCount; i++) {
        uint8_t* s = states + i * kStateSize;
        escape -= s[1];
        s[1] = uint8_t((s[1] + adder) >> 1);
        sum += s[1];
        // Insertion shift keeps the array in descending frequency order.
        if (s[1] > s[1 - int(kStateSize)]) {
            uint8_t moved[kStateSize];
            std::memcpy(moved, s, kStateSize);
            uint8_t* to = s;
            do {
                std::memcpy(to, to - kStateSize, kStateSize);
                to -= kStateSize;
            } while (to != states && moved[1] > to[1 - int(kStateSize)]);
            std::memcpy(to, moved, kStateSize);
        }
    }
    uint32_t count = oldCount;
    // Sorted descending, so zero frequencies can only sit at the end.
    if (states[(oldCount - 1) * kStateSize + 1] == 0) {
        uint32_t zeros = 0;
        while (zeros < count && states[(count - 1 - zeros) * kStateSize + 1] == 0) zeros++;
        escape += zeros;
        count -= zeros;
        store16(ctx, count);
        if (count == 1) {
            uint8_t t[kStateSize];
            std::memcpy(t, states, kStateSize);
            do {
                // Rounds up on each halving. With escape 5 the loop runs twice (5 to 2 to 1), so a
                // frequency of 20 becomes 5.
                t[1] = uint8_t(t[1] - (t[1] >> 1));
                escape >>= 1;
            } while (escape > 1);
            // The array is freed; the surviving state moves into the record's bytes 2..7.
            memory.freeUnits(statesRef(ctx), (oldCount + 1) / 2);
            std::memcpy(onlyState(ctx), t, kStateSize);
            lastState = onlyState(ctx);
            return;
        }
    }
    // Sum of states plus escape rounded up by half: an escape of 5 adds 3.
    setTotalFreq(ctx, sum + escape - (escape >> 1));
    const uint32_t oldUnits = (oldCount + 1) / 2, newUnits = (count + 1) / 2;
    // For example, 5 states in 3 units dropping to 2 states shrink to 1 unit.
    if (oldUnits != newUnits) store32(ctx + 4, memory.shrinkUnits(statesRef(ctx), oldUnits, newUnits));
    lastState = memory.at(statesRef(ctx));
}

// Creates the missing contexts between the current one and the longest
// context of the position, for the symbol of lastState. Returns the new
// longest context, or 0 when memory ran out (the caller restarts).
uint32_t PpmContextModel::growBranch(bool skip, uint8_t* p1) {
    uint8_t* c = current();
    if (c == nullptr) {
        broken = true;
        return 0;
    }
    uint32_t cRef = currentContext;
    // up is the child that lastState and the parent states still share. Every state collected
    // below keeps that child and gets a new context.
    const uint32_t up = stateChild(lastState);
    const uint8_t symbol = lastState[0];
    uint8_t* list[kMaxOrder + 2];
    int n = 0;
    bool walk = true;
    // Without skip, lastState itself also gets a new context.
    if (!skip) {
        list[n++] = lastState;
        if (parentRef(c) == 0) walk = false;
    }
    uint8_t* p = nullptr;
    // p1 is the state updateTree already found in the parent, which saves one search.
    if (walk && p1 != nullptr) {
        cRef = parentRef(c);
        c = context(cRef);
        if (c == nullptr) {
            broken = true;
            return 0;
        }
        p = p1;
    }
    while (walk) {
        if (p == nullptr) {
            cRef = parentRef(c);
            c = context(cRef);
            p = findState(c, symbol);
            if (p == nullptr) {
                broken = true;
                return 0;
            }
        }
        // A different child means this state already has its own context, which becomes the parent
        // of the new ones.
        if (stateChild(p) != up) {
            cRef = stateChild(p);
            c = nullptr;
            break;
        }
        if (n >= kMaxOrder + 1) {
            broken = true;
            return 0;
        }
        list[n++] = p;
        if (parentRef(c) == 0) break;
        p = nullptr;
    }
    if (n == 0) return cRef;

    // The contexts to make all hold one state: the byte that followed in
    // the text, with a frequency inherited from the context below them.
    if (up >= memory.size() || cRef > memory.heapEnd) {
        broken = true;
        return 0;
    }
    c = memory.at(cRef);
    uint8_t u[kStateSize];
    // The new contexts hold the symbol stored at position up, and their state's child is the
    // position after it.
    u[0] = memory.at(up)[0];
    setStateChild(u, up + 1);
    if (stateCount(c) == 1) {
        u[1] = onlyState(c)[1];
    } else {
        // A return of 0 makes the callers restart the model.
        if (cRef <= memory.textPos) return 0;
        const uint8_t* q = findState(c, u[0]);
        if (q == nullptr) {
            broken = true;
            return 0;
        }
        // Worked: cf 3 and s0 20 give f 0, so frequency 1. cf 10 and s0 4 give f = 31/8 = 3, so
        // frequency 4.
        const uint32_t cf = uint32_t(q[1]) - 1;
        const uint32_t s0 = totalFreq(c) - stateCount(c) - cf;
        uint32_t f;
        if (2 * cf <= s0) {
            f = 5 * cf > s0 ? 1 : 0;
        } else {
            if (s0 == 0) {
                broken = true;
                return 0;
            }
            f = (2 * cf + 3 * s0 - 1) / (2 * s0);
        }
        u[1] = uint8_t(1 + f);
    }
    // The list is used from its end, so each new context's parent is the one made before it, and
    // the list state's child points to it.
    while (n > 0) {
        const uint32_t made = memory.allocContext();
        if (made == 0) return 0;
        uint8_t* m = memory.at(made);
        store16(m, 1);
        std::memcpy(onlyState(m), u, kStateSize);
        store32(m + 8, cRef);
        setStateChild(list[--n], made);
        cRef = made;
    }
    return cRef;
}

void PpmContextModel::updateTree() {
    uint8_t* const found = lastState;
    const uint8_t fSymbol = found[0];
    const uint32_t fFreq = found[1];
    uint32_t fChild = stateChild(found);
    uint8_t* cur = current();
    if (cur == nullptr) {
        broken = true;
        return;
    }
    uint8_t* p = nullptr;

    // A rarely coded symbol is also raised in the parent context, moving one place forward when it
    // ties or passes its predecessor.
    if (fFreq < kMaxFreq / 4 && parentRef(cur) != 0) {
        uint8_t* c = context(parentRef(cur));
        if (c == nullptr) {
            broken = true;
            return;
        }
        if (stateCount(c) == 1) {
            p = onlyState(c);
            if (p[1] < 32) p[1]++;
        } else {
            uint8_t* states = checkedStates(c, stateCount(c));
            p = findState(c, fSymbol);
            if (p == nullptr || states == nullptr) {
                broken = true;
                return;
            }
            if (p != states && p[1] >= p[1 - int(kStateSize)]) {
                swapStates(p, p - kStateSize);
                p -= kStateSize;
            }
            if (p[1] < kMaxFreq - 9) {
                p[1] = uint8_t(p[1] + 2);
                setTotalFreq(c, totalFreq(c) + 2);
            }
        }
    }

    // At full order only the branch above the parent state is grown, and it becomes the next
    // context.
    if (orderDrop == 0) {
        const uint32_t next = growBranch(true, p);
        if (broken) return;
        if (next == 0) return restart();
        currentContext = topContext = next;
        setStateChild(found, next);
        return;
    }

    // Appends the symbol to the text area; the text area must stay below unitsStart, otherwise the
    // model restarts.
    memory.at(memory.textPos)[0] = fSymbol;
    memory.textPos++;
    uint32_t successor = memory.textPos;
    if (memory.textPos >= memory.unitsStart) return restart();

    if (fChild != 0) {
        // A child at or below textPos is a text position, not a context, so its contexts are
        // created now.
        if (fChild <= memory.textPos) {
            fChild = growBranch(false, p);
            if (broken) return;
            if (fChild == 0) return restart();
        }
        if (--orderDrop == 0) {
            successor = fChild;
            // Decrements textPos again, taking back the byte written above.
            if (topContext != currentContext) memory.textPos--;
        }
    } else {
        // The state now points into the text, and the context stays the same for the next symbol.
        setStateChild(found, successor);
        fChild = currentContext;
    }

    const uint32_t ns = stateCount(cur);
    // s0 is totalFreq of the coded context less its state count and the coded state's freq-1.
    const uint32_t s0 = totalFreq(cur) - ns - (fFreq - 1);
    uint32_t cRef = topContext;
    // Adds the symbol to each context from topContext down to the coded one; all of them escaped
    // it.
    for (int steps = 0; cRef != currentContext; steps++) {
        uint8_t* c = context(cRef);
        if (c == nullptr || steps > 2 * kMaxOrder + 2) {
            broken = true;
            return;
        }
        const uint32_t k = stateCount(c);
        if (k > 1) {
            if (checkedStates(c, k) == nullptr) {
                broken = true;
                return;
            }
            // An even count fills its units, so the array grows by one unit first.
            if ((k & 1) == 0) {
                const uint32_t grown = memory.expandUnits(statesRef(c), k / 2);
                if (grown == 0) return restart();
                store32(c + 4, grown);
            }
            uint32_t t = totalFreq(c);
            // Adds 1 when 2k < ns, and 2 more when 4k <= ns and t <= 8k.
            t += (2 * k < ns ? 1 : 0) + 2 * ((4 * k <= ns && t <= 8 * k) ? 1 : 0);
            setTotalFreq(c, t);
        } else {
            const uint32_t a = memory.allocUnits(1);
            if (a == 0) return restart();
            uint8_t* s = memory.at(a);
            std::memcpy(s, onlyState(c), kStateSize);
            store32(c + 4, a);
            // The inline state moves into a one-unit array, its frequency doubled or capped at
            // kMaxFreq-4.
            s[1] = uint8_t(s[1] < kMaxFreq / 4 - 1 ? s[1] * 2 : kMaxFreq - 4);
            setTotalFreq(c, s[1] + escapeInit + (ns > 3 ? 1 : 0));
        }
        // Worked: fFreq 2, totalFreq 10 and s0 20 give cf 64 and sf 30. 64 < 180, so cf becomes 2
        // and totalFreq grows by 3.
        uint32_t cf = 2 * fFreq * (totalFreq(c) + 6);
        const uint32_t sf = s0 + totalFreq(c);
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
            setTotalFreq(c, totalFreq(c) + 3);
        } else {
            cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
            setTotalFreq(c, totalFreq(c) + cf);
        }
        uint8_t* s = memory.at(statesRef(c)) + k * kStateSize;
        s[0] = fSymbol;
        s[1] = uint8_t(cf);
        setStateChild(s, successor);
        store16(c, k + 1);
        cRef = parentRef(c);
    }
    topContext = currentContext = fChild;
}

bool PpmContextModel::copyFrom(const PpmContextModel& o) {
    if (!memory.copyUsedFrom(o.memory)) return false;
    currentContext = o.currentContext;
    topContext = o.topContext;
    // lastState points into the other model's memory, so it is moved by its offset from that
    // memory's base.
    lastState = o.lastState ? memory.base() + (o.lastState - o.memory.base()) : nullptr;
    maskedCount = o.maskedCount;
    escapeInit = o.escapeInit;
    orderDrop = o.orderDrop;
    orderLimit = o.orderLimit;
    runCount = o.runCount;
    runCountInit = o.runCountInit;
    std::memcpy(symbolMask, o.symbolMask, sizeof(symbolMask));
    maskStamp = o.maskStamp;
    lastHit = o.lastHit;
    highSymbolFlag = o.highSymbolFlag;
    broken = o.broken;
    std::memcpy(oneStateProb, o.oneStateProb, sizeof(oneStateProb));
    std::memcpy(escapeEstimators, o.escapeEstimators, sizeof(escapeEstimators));
    fixedEstimator = o.fixedEstimator;
    std::memcpy(countClass, o.countClass, sizeof(countClass));
    std::memcpy(suffixCountClass, o.suffixCountClass, sizeof(suffixCountClass));
    std::memcpy(highSymbol, o.highSymbol, sizeof(highSymbol));
    return true;
}

}  // namespace ppm
