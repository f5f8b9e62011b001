// Plug points of the PPM block coder. PPM blocks are not decoded yet: the
// start-up reports failure, so a stream that switches to PPM ends the file
// cleanly and the caller's CRC check reports the damage.
#pragma once
#include <cstdint>

// What the PPM coder needs of the decoder's input: the next packed byte,
// with the buffer refilled as for the LZ coder.
class PpmInput {
public:
    virtual uint8_t nextByte() = 0;

protected:
    ~PpmInput() = default;
};

class PpmModel {
public:
    // Reads the block parameters from the input's current byte; may set the
    // escape byte. False: the block cannot be decoded.
    bool ppmStart(PpmInput& input, int32_t& escape);
    // The next byte, or -1 on an error or when the model cannot go on.
    int ppmDecodeByte();
    // After -1: back to a minimal valid model for later blocks.
    void ppmReset();

private:
    PpmInput* input_ = nullptr;
};
