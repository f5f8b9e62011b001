// One decision of the parser, already in the form the stream codes it.
#pragma once
#include <cstdint>

namespace lzenc {

enum TokenKind : uint8_t {
    TokLiteral,     // value = byte
    TokNewMatch,    // length, distance
    TokRepeatOld,   // length, value = index 0..3 of the old distance
    TokRepeatLast,  // code 258: last length and distance again
    TokShort,       // length 2, distance 1..256
    TokFilter,      // value = index of the filter record
};

struct Token {
    uint32_t length;
    uint32_t distance;
    uint16_t value;
    TokenKind kind;
    uint8_t lowSymbol;  // new matches with long distances: the low-distance symbol planned for it
};

// The decoder's match history, mirrored so that codes can be chosen.
struct DistanceState {
    uint32_t oldDistances[4] = {0, 0, 0, 0};
    uint32_t lastDistance = 0;
    uint32_t lastLength = 0;

    void pushDistance(uint32_t d) {
        oldDistances[3] = oldDistances[2];
        oldDistances[2] = oldDistances[1];
        oldDistances[1] = oldDistances[0];
        oldDistances[0] = d;
    }
};

// The code the stream uses for a match of this length and distance, given the
// decoder's history: the last match again (258), an old distance (259-262), a
// short match (263-270) or a new match. False when no code can carry it.
inline bool codeForMatch(uint32_t length, uint32_t distance, const DistanceState& ds, TokenKind& kind,
                         uint16_t& value) {
    value = 0;
    if (length >= 2 && length == ds.lastLength && distance == ds.lastDistance) {
        kind = TokRepeatLast;
        return true;
    }
    for (int i = 0; i < 4; i++)
        if (ds.oldDistances[i] == distance && length >= 2 && length <= 257) {
            kind = TokRepeatOld;
            value = uint16_t(i);
            return true;
        }
    if (length == 2 && distance >= 1 && distance <= 256) {
        kind = TokShort;
        return true;
    }
    const uint32_t bonus = (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
    if (length >= 3 + bonus && length <= 258 + bonus && distance >= 1 && distance <= 0x400000) {
        kind = TokNewMatch;
        return true;
    }
    return false;
}

// The decoder's history after a token.
inline void applyToken(DistanceState& ds, TokenKind kind, uint16_t value, uint32_t length, uint32_t distance) {
    switch (kind) {
        case TokRepeatOld:
            for (int i = value; i > 0; i--) ds.oldDistances[i] = ds.oldDistances[i - 1];
            ds.oldDistances[0] = distance;
            ds.lastDistance = distance;
            ds.lastLength = length;
            break;
        case TokNewMatch:
        case TokShort:
            ds.pushDistance(distance);
            ds.lastDistance = distance;
            ds.lastLength = length;
            break;
        default:
            break;
    }
}

}  // namespace lzenc
