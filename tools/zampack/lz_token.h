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

}  // namespace lzenc
