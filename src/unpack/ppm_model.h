// PPM blocks of the version 29 stream: the block parameters, the range
// decoder and the context model (ppm_context_model.h) that predicts each
// byte. One PpmModel lives in the Decompressor and carries on from block to
// block and from file to file of a solid stream.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/ppm_context_model.h"
#include "unpack/ppm_range_coder.h"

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
    // escape byte. False: the block cannot be decoded. A model memory that
    // cannot be allocated is the out-of-memory stop.
    bool ppmStart(PpmInput& input, int32_t& escape);
    // The next byte, or -1 on an error or when the model cannot go on.
    int ppmDecodeByte();
    // After -1: back to a minimal valid model (1 MiB, order 2) for later blocks.
    void ppmReset();

    // Bytes of model memory held (0 without a model).
    size_t memoryInUse() const { return model_.memory.allocated(); }

private:
    void normalise() {
        while (ppm::rangeShiftDue(low_, range_)) {
            code_ = (code_ << 8) | input_->nextByte();
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    ppm::PpmContextModel model_;
    uint32_t low_ = 0;
    uint32_t code_ = 0;
    uint32_t range_ = 0;
    PpmInput* input_ = nullptr;
};
