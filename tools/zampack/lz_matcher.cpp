/*
 * Keeps the recent stream bytes in one buffer and indexes positions three ways for the parsers: a
 * chain per 4-byte hash, newest first, plus one latest-position slot per 3-byte hash and per exact
 * byte pair. append adds data, sliding the buffer and rebasing every stored position when it would
 * overflow. insertUpTo enters positions into the indexes, and queries see only positions entered
 * so far.
 */
#include "lz_matcher.h"

#include <cstring>

#include "lz_tables.h"

namespace lzenc {

namespace {
constexpr size_t KeepOnSlide = 0x400000;                         // the decoder's window
// Holds two windows plus one append, so after a slide more than a window's worth comes in before
// the next slide.
constexpr size_t Capacity = KeepOnSlide * 2 + LzMatcher::MaxAppend;  // slides every 4 MiB
}  // namespace

LzMatcher::LzMatcher()
    : buf_(Capacity + 8), head_(size_t(1) << HashBits, -1), prev_(Capacity, -1), pairHead_(0x10000, -1),
      head3_(size_t(1) << Hash3Bits, -1) {}

void LzMatcher::setEffort(int chainDepth, uint32_t niceLength) {
    chainDepth_ = chainDepth;
    niceLength_ = niceLength;
}

void LzMatcher::reset() {
    std::fill(head_.begin(), head_.end(), -1);
    std::fill(pairHead_.begin(), pairHead_.end(), -1);
    std::fill(head3_.begin(), head3_.end(), -1);
    size_ = 0;
    hashed_ = 0;
}

size_t LzMatcher::append(const uint8_t* data, size_t n) {
    if (n > MaxAppend) n = MaxAppend;
    // Reached only with size_ above Capacity minus MaxAppend, so drop below is positive. Example:
    // size_ 0x900000 with n 0x100000 gives drop 0x500000, and a stored position 0x600000 becomes
    // 0x100000.
    if (size_ + n > Capacity) {
        // Keep the last window's worth; shift positions in the chains with it.
        const size_t drop = size_ - KeepOnSlide;
        std::memmove(buf_.data(), buf_.data() + drop, KeepOnSlide);
        // Positions that fall out become -1, which ends chain walks.
        auto rebase = [drop](int32_t& v) { v = v >= int32_t(drop) ? v - int32_t(drop) : -1; };
        for (int32_t& v : head_) rebase(v);
        for (int32_t& v : pairHead_) rebase(v);
        for (int32_t& v : head3_) rebase(v);
        std::memmove(prev_.data(), prev_.data() + drop, KeepOnSlide * sizeof(int32_t));
        for (size_t i = 0; i < KeepOnSlide; i++) rebase(prev_[i]);
        size_ = KeepOnSlide;
        hashed_ = hashed_ > drop ? hashed_ - drop : 0;
    }
    std::memcpy(buf_.data() + size_, data, n);
    size_t first = size_;
    size_ += n;
    return first;
}

void LzMatcher::insert(size_t pos) {
    uint32_t h = hash4(pos);
    // Chains run newest first through prev_; the 3-byte and pair slots keep only the latest
    // position.
    prev_[pos] = head_[h];
    head_[h] = int32_t(pos);
    head3_[hash3(pos)] = int32_t(pos);
    pairHead_[uint32_t(buf_[pos]) << 8 | buf_[pos + 1]] = int32_t(pos);
}

// Stops three bytes short of the end because insert reads four bytes; a later call enters those
// positions once more data has arrived.
void LzMatcher::insertUpTo(size_t pos) {
    while (hashed_ < pos && hashed_ + 3 < size_) insert(hashed_++);
}

MatchCandidate LzMatcher::shortestNewMatch(size_t pos, uint32_t maxLength) const {
    MatchCandidate m;
    if (maxLength < 3 || pos + 3 > size_) return m;
    int32_t cand = head3_[hash3(pos)];
    if (cand < 0 || size_t(cand) >= pos) return m;
    size_t dist = pos - size_t(cand);
    // Only distances under 0x2000 are taken, where lengthBonus is 0 and three bytes can be coded.
    if (dist > MaxDistance || lz::lengthBonus(uint32_t(dist)) != 0) return m;
    const uint8_t* cur = buf_.data() + pos;
    const uint8_t* old = buf_.data() + cand;
    if (old[0] != cur[0] || old[1] != cur[1] || old[2] != cur[2]) return m;
    uint32_t len = 3;
    while (len < maxLength && old[len] == cur[len]) len++;
    m.length = len;
    m.distance = uint32_t(dist);
    return m;
}

MatchCandidate LzMatcher::longestMatch(size_t pos, uint32_t maxLength) const {
    MatchCandidate best = shortestNewMatch(pos, maxLength);
    if (maxLength < 4 || pos + 4 > size_ || best.length >= maxLength) return best;
    const uint8_t* cur = buf_.data() + pos;
    int32_t cand = head_[hash4(pos)];
    // A candidate must beat the best by at least one byte; compare at that byte first.
    uint32_t need = best.length > 3 ? best.length : 3;
    // Distances rise along a chain, so the first one out of reach ends the walk; a position after
    // pos wraps the unsigned subtraction and ends it too.
    for (int depth = chainDepth_; cand >= 0 && depth > 0; depth--) {
        size_t dist = pos - size_t(cand);
        if (dist > MaxDistance || dist == 0) break;
        const uint8_t* old = buf_.data() + cand;
        // A candidate longer than need bytes must match at index need, so one compare rejects
        // most; the first three bytes are checked because hash4 can collide.
        if (old[need] == cur[need] && old[0] == cur[0] && old[1] == cur[1] && old[2] == cur[2]) {
            uint32_t len = 0;
            while (len < maxLength && old[len] == cur[len]) len++;
            // Example: at distance 0x40000 the bonus is 2, so 5 bytes are needed.
            if (len > best.length && len >= 3 + lz::lengthBonus(uint32_t(dist))) {
                best.length = len;
                best.distance = uint32_t(dist);
                if (len >= niceLength_ || len >= maxLength) break;
                need = len;
            }
        }
        cand = prev_[size_t(cand)];
    }
    return best;
}

// Stores each improvement of the walk, so lengths and distances both rise in out; without a near
// 3-byte match, chain matches need at least 4 bytes.
int LzMatcher::allMatches(size_t pos, uint32_t maxLength, MatchCandidate* out, int maxOut) const {
    int count = 0;
    MatchCandidate shortest = shortestNewMatch(pos, maxLength);
    if (shortest.length >= 3) out[count++] = shortest;
    if (maxLength < 4 || pos + 4 > size_ || shortest.length >= maxLength || count >= maxOut) return count;
    const uint8_t* cur = buf_.data() + pos;
    int32_t cand = head_[hash4(pos)];
    uint32_t bestLength = shortest.length > 3 ? shortest.length : 3;
    for (int depth = chainDepth_; cand >= 0 && depth > 0 && count < maxOut; depth--) {
        size_t dist = pos - size_t(cand);
        if (dist > MaxDistance || dist == 0) break;
        const uint8_t* old = buf_.data() + cand;
        if (old[bestLength] == cur[bestLength] && old[0] == cur[0] && old[1] == cur[1] && old[2] == cur[2]) {
            uint32_t len = 0;
            while (len < maxLength && old[len] == cur[len]) len++;
            if (len > bestLength && len >= 3 + lz::lengthBonus(uint32_t(dist))) {
                out[count++] = MatchCandidate{len, uint32_t(dist)};
                bestLength = len;
                if (len >= niceLength_ || len >= maxLength) break;
            }
        }
        cand = prev_[size_t(cand)];
    }
    return count;
}

uint32_t LzMatcher::matchLength(size_t pos, uint32_t distance, uint32_t maxLength) const {
    // distance > pos would read before the buffer; unset old distances arrive as 0.
    if (distance == 0 || distance > pos || distance > MaxDistance) return 0;
    const uint8_t* cur = buf_.data() + pos;
    const uint8_t* old = cur - distance;
    uint32_t len = 0;
    while (len < maxLength && old[len] == cur[len]) len++;
    return len;
}

uint32_t LzMatcher::nearPair(size_t pos) const {
    if (pos + 2 > size_) return 0;
    int32_t cand = pairHead_[uint32_t(buf_[pos]) << 8 | buf_[pos + 1]];
    if (cand < 0 || size_t(cand) >= pos) return 0;
    size_t dist = pos - size_t(cand);
    return dist <= 256 ? uint32_t(dist) : 0;
}

}  // namespace lzenc
