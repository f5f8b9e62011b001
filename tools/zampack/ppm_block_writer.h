// PPM blocks of the version 29 stream as zampack writes them: the block
// header (flags, memory and escape bytes), bytes coded through the model,
// the escape sequences (a literal escape byte, matches, filter records,
// end of block and end of file) and the coder's final bytes. The model and
// the escape byte live in a PpmStreamState, which carries on between
// blocks and solid files exactly as the decoder's do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ppm_range_encoder.h"
#include "unpack/ppm_context_model.h"

namespace ppmenc {

// The flags byte's order field for an order (2..16, then 19 to 64 in steps
// of 3), or -1 when the header cannot express it.
int orderField(int order);

struct PpmStreamState {
    ppm::PpmContextModel model;
    bool started = false;  // a model exists that a block may continue
    int escape = 2;        // the decoder's escape byte

    // A new stream (non-solid start): no model to continue, escape byte 2.
    void resetStream() {
        started = false;
        escape = 2;
    }
    bool copyFrom(const PpmStreamState& other) {
        started = other.started;
        escape = other.escape;
        return !other.started || model.copyFrom(other.model);
    }
};

class PpmBlockWriter {
public:
    PpmBlockWriter(PpmStreamState& state, std::vector<uint8_t>& out) : state_(state), out_(out) {}

    // Writes a block header at the end of `out` (which the caller has
    // brought to a byte boundary). newModel: start a model of `order` in
    // `mib` MiB (false continues the state's model). newEscape: the escape
    // byte from here on, or -1 to keep it. False: the order cannot be
    // written, there is no model to continue, or no memory for the model.
    bool begin(bool newModel, int order, int mib, int newEscape = -1);

    // One byte of output (the escape byte goes as escape, 1).
    bool literal(uint8_t b);
    // Copy of `length` (32..287) bytes from `distance` (2..0x1000001) back.
    bool match(uint32_t distance, uint32_t length);
    // `length` (4..259) repeats of the last byte.
    bool run(uint32_t length);
    // A filter record: first byte, length bytes, body, as the LZ coder lays it out.
    bool filterRecord(const std::vector<uint8_t>& record);
    // End of this file's data (escape, 2).
    bool endFile() { return escapeCode(2) && flush(); }
    // End of the block (escape, 0): a block header follows.
    bool endBlock() { return escapeCode(0) && flush(); }
    // A byte straight through the model, without escape handling.
    bool symbol(uint8_t b) { return coder_ && encodePpm(b); }

private:
    bool encodePpm(uint8_t b);
    bool escapeCode(uint8_t code) { return symbol(uint8_t(state_.escape)) && symbol(code); }
    bool flush();

    PpmStreamState& state_;
    std::vector<uint8_t>& out_;
    std::unique_ptr<PpmRangeEncoder> coder_;
};

}  // namespace ppmenc
