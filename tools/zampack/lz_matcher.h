// Match finder over the history of the stream (the decoder's 4 MiB window):
// hash chains over 4-byte prefixes for the long matches, the last position of
// each 3-byte prefix for the shortest new matches, and the last position of
// each byte pair for the two-byte short matches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzenc {

struct MatchCandidate {
    uint32_t length = 0;
    uint32_t distance = 0;
};

class LzMatcher {
public:
    static constexpr uint32_t MaxDistance = 0x3FFF00;  // a little inside the 4 MiB window
    static constexpr uint32_t MaxLength = 260;
    static constexpr size_t MaxAppend = 0x100000;       // bytes per append call

    LzMatcher();
    void setEffort(int chainDepth, uint32_t niceLength);
    void reset();  // forget the history

    // Adds up to MaxAppend bytes at the end; old history beyond the window may
    // move out first. Returns the history index of the first new byte.
    size_t append(const uint8_t* data, size_t n);
    const uint8_t* data() const { return buf_.data(); }
    size_t size() const { return size_; }

    // Enters all positions before pos into the hash chains.
    void insertUpTo(size_t pos);
    // Leaves the positions before pos out of the chains (fast levels).
    void skipTo(size_t pos) {
        if (hashed_ < pos) hashed_ = pos;
    }

    // Longest match at pos that a new-match code can carry (with the length
    // bonus of long distances), at most maxLength bytes.
    MatchCandidate longestMatch(size_t pos, uint32_t maxLength) const;
    // Matches at pos of rising length, each the nearest of its length that a
    // new-match code can carry; returns how many were stored (at most maxOut).
    int allMatches(size_t pos, uint32_t maxLength, MatchCandidate* out, int maxOut) const;
    // Length of the match at pos with the given distance (0 if out of reach).
    uint32_t matchLength(size_t pos, uint32_t distance, uint32_t maxLength) const;
    // Distance (1..256) of the latest earlier occurrence of the two bytes at pos, or 0.
    uint32_t nearPair(size_t pos) const;

private:
    static constexpr int HashBits = 18;
    static constexpr int Hash3Bits = 16;
    void insert(size_t pos);
    uint32_t hash4(size_t pos) const {
        const uint8_t* p = buf_.data() + pos;
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return (v * 2654435761u) >> (32 - HashBits);
    }
    uint32_t hash3(size_t pos) const {
        const uint8_t* p = buf_.data() + pos;
        return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - Hash3Bits);
    }
    // The nearest 3-byte match at pos if a new-match code can carry it.
    MatchCandidate shortestNewMatch(size_t pos, uint32_t maxLength) const;

    std::vector<uint8_t> buf_;
    std::vector<int32_t> head_;
    std::vector<int32_t> prev_;
    std::vector<int32_t> pairHead_;
    std::vector<int32_t> head3_;
    size_t size_ = 0;
    size_t hashed_ = 0;
    int chainDepth_ = 16;
    uint32_t niceLength_ = 64;
};

}  // namespace lzenc
