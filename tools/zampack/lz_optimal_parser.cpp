/*
 * Finds the cheapest parse of a stretch as a shortest path: nodes_[i] holds the lowest price in
 * bits found to reach byte i and the last step there, and each visited node relaxes the nodes its
 * literal and matches reach. setPrices must run first. A node's decoder history is rebuilt when it
 * is visited, from its now final predecessor.
 */
#include "lz_optimal_parser.h"

#include <algorithm>

#include "lz_tables.h"

namespace lzenc {

namespace {
constexpr uint32_t Infinite = 0xFFFFFFFFu;
constexpr uint8_t AbsentSymbolBits = 13;  // a symbol the tables do not have yet
}  // namespace

void OptimalParser::setPrices(const uint8_t* lengths) {
    auto fill = [&](uint8_t* out, int n, int offset, uint8_t fallback) {
        for (int i = 0; i < n; i++) {
            uint8_t len = lengths ? lengths[offset + i] : 0;
            // Symbols absent from the tables keep a high price rather than being ruled out; with
            // no tables, literals cost 8 bits.
            out[i] = len ? len : (lengths ? AbsentSymbolBits : fallback);
        }
    };
    fill(main_, 299, 0, 9);
    if (!lengths)
        for (int i = 0; i < 256; i++) main_[i] = 8;
    fill(dist_, 60, 299, 5);
    fill(low_, 17, 359, 4);
    fill(repeat_, 28, 376, 4);
    for (uint32_t v = 0; v < 256; v++) {
        int k = lz::lengthSlot(v);
        newLengthPrice_[v] = uint16_t(main_[lz::SymNewMatch + k] + lz::lengthBits[k]);
        repeatLengthPrice_[v] = uint16_t(repeat_[k] + lz::lengthBits[k]);
    }
}

uint32_t OptimalParser::distancePrice(uint32_t distance) const {
    uint32_t x = distance - 1;
    int d = lz::distanceSlot(x);
    uint32_t b = lz::distanceBits(d);
    if (d <= 9) return dist_[d] + b;
    // From slot 10 the low 4 bits go through the low-distance table, so only the bits above them
    // are raw. Example: distance 101 gives x 100, slot 2*6+1 = 13.
    return dist_[d] + (b > 4 ? b - 4 : 0) + low_[(x - lz::distanceBase(d)) & 15];
}

size_t OptimalParser::parse(LzMatcher& matcher, size_t pos, size_t limit, const DistanceState& start,
                            uint32_t niceLength, std::vector<ParseStep>& steps) {
    const size_t n = std::min<size_t>(limit - pos, Stretch);
    // Relaxation only moves forward and every node gets a literal step from its predecessor, so
    // each node is final and finite when visited.
    nodes_.assign(n + 1, Node{Infinite, 0, 0, DistanceState()});
    nodes_[0].price = 0;
    nodes_[0].state = start;
    const uint8_t* data = matcher.data();
    MatchCandidate candidates[64];
    size_t end = n;         // where the path is taken from
    ParseStep forced{0, 0};  // a long match that ends the stretch early

    auto relax = [&](size_t to, uint32_t price, uint32_t length, uint32_t distance) {
        if (price < nodes_[to].price) nodes_[to] = Node{price, length, distance, DistanceState()};
    };

    for (size_t i = 0; i < n; i++) {
        Node& node = nodes_[i];
        if (i > 0) {
            const Node& from = nodes_[i - node.length];
            node.state = from.state;
            if (node.distance != 0) {
                TokenKind kind;
                uint16_t value;
                if (codeForMatch(node.length, node.distance, node.state, kind, value))
                    applyToken(node.state, kind, value, node.length, node.distance);
            }
        }
        const DistanceState& ds = node.state;
        const size_t p = pos + i;
        matcher.insertUpTo(p);
        relax(i + 1, node.price + main_[data[p]], 1, 0);
        const uint32_t maxLength = uint32_t(std::min<size_t>(LzMatcher::MaxLength, n - i));
        if (maxLength < 2) continue;

        uint32_t longest = 0, longestDistance = 0;
        for (int r = 0; r < 4; r++) {
            const uint32_t d = ds.oldDistances[r];
            bool seen = false;
            // A repeated distance is tried only at its lowest index, the one codeForMatch picks.
            for (int q = 0; q < r; q++) seen = seen || ds.oldDistances[q] == d;
            if (seen) continue;
            // 257 is the longest repeat codeForMatch allows; lengths equal to the last match are
            // priced as code 258, as codeForMatch prefers it.
            const uint32_t len = matcher.matchLength(p, d, std::min<uint32_t>(maxLength, 257));
            const uint32_t base = node.price + main_[lz::SymRepeatOld + r];
            for (uint32_t l = 2; l <= len; l++) {
                uint32_t price = (d == ds.lastDistance && l == ds.lastLength)
                                     ? node.price + main_[lz::SymRepeatLast]
                                     : base + repeatLengthPrice_[l - 2];
                relax(i + l, price, l, d);
            }
            if (len > longest) longest = len, longestDistance = d;
        }
        // Covers the last match in full, which may exceed the 257 cap of the loop above.
        if (ds.lastLength >= 2 && ds.lastLength <= maxLength &&
            matcher.matchLength(p, ds.lastDistance, ds.lastLength) == ds.lastLength)
            relax(i + ds.lastLength, node.price + main_[lz::SymRepeatLast], ds.lastLength, ds.lastDistance);

        const int count = matcher.allMatches(p, maxLength, candidates, 64);
        uint32_t covered = 2;
        for (int c = 0; c < count; c++) {
            const MatchCandidate& m = candidates[c];
            const uint32_t bonus = lz::lengthBonus(m.distance);
            const uint32_t top = std::min(m.length, 258 + bonus);
            const uint32_t base = node.price + distancePrice(m.distance);
            // Each candidate only relaxes lengths past those a nearer candidate reached. Example:
            // distance 0x40000 has bonus 2, so lengths 5 to 260 index newLengthPrice_ 0 to 255.
            for (uint32_t l = std::max(covered + 1, 3 + bonus); l <= top; l++)
                relax(i + l, base + newLengthPrice_[l - 3 - bonus], l, m.distance);
            covered = std::max(covered, top);
            if (top > longest) longest = top, longestDistance = m.distance;
        }
        if (uint32_t d = matcher.nearPair(p)) {
            // Picks the highest short slot whose base does not exceed d - 1.
            int k = 7;
            while (lz::shortDistanceBase[k] > d - 1) k--;
            relax(i + 2, node.price + main_[lz::SymShort + k] + lz::shortDistanceBits[k], 2, d);
        }
        // The stretch ends at i, so this match is appended after the path to i without further
        // pricing.
        if (longest >= niceLength) {
            // Long matches are taken as they are: end the stretch here.
            end = i;
            forced = ParseStep{longest, longestDistance};
            break;
        }
    }

    const size_t first = steps.size();
    // Walks back from end by each node's step length, then reverses only the steps appended by
    // this call.
    for (size_t j = end; j > 0; j -= nodes_[j].length) steps.push_back(ParseStep{nodes_[j].length, nodes_[j].distance});
    std::reverse(steps.begin() + long(first), steps.end());
    if (forced.length != 0) {
        steps.push_back(forced);
        return end + forced.length;
    }
    return end;
}

}  // namespace lzenc
