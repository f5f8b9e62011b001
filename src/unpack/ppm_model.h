// Plug points of the PPM block coder. PPM blocks are not decoded yet: the
// start-up reports failure, so a stream that switches to PPM ends the file
// cleanly and the caller's CRC check reports the damage.
#pragma once
#include <cstdint>

#include "unpack/bit_reader.h"

class PpmModel {
public:
    // Reads the block parameters at the reader's byte position. escape may
    // be changed by the parameters. False: the block cannot be decoded.
    bool start(BitReader& in, int32_t* escape);
    // The next byte, or -1 on an error or the end of the input.
    int decodeByte();
    // Back to the minimal state after an error.
    void reset();
};
