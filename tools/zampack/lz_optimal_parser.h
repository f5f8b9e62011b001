// Price-based parse for the highest level: a shortest path over a stretch of
// positions, where each step is a literal or any match the finder offers,
// priced with the code lengths of the tables in use. The history of old
// distances travels along the best path to each position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lz_matcher.h"
#include "lz_token.h"

namespace lzenc {

struct ParseStep {
    uint32_t length;    // 1 with distance 0: a literal
    uint32_t distance;
};

class OptimalParser {
public:
    static constexpr uint32_t Stretch = 4096;

    // lengths: the 404 code lengths in use, or null (rough defaults then).
    void setPrices(const uint8_t* lengths);

    // Parses from pos up to at most `limit` (exclusive), starting with the
    // decoder history `start`; appends the steps and returns the bytes covered.
    size_t parse(LzMatcher& matcher, size_t pos, size_t limit, const DistanceState& start,
                 uint32_t niceLength, std::vector<ParseStep>& steps);

private:
    struct Node {
        uint32_t price;
        uint32_t length;
        uint32_t distance;
        DistanceState state;
    };
    uint32_t distancePrice(uint32_t distance) const;

    uint8_t main_[299], dist_[60], low_[17], repeat_[28];
    uint16_t newLengthPrice_[256];     // main symbol and extra bits of a new match's length
    uint16_t repeatLengthPrice_[256];  // repeat-length symbol and extra bits
    std::vector<Node> nodes_;
};

}  // namespace lzenc
