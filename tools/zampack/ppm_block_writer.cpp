/*
 * Writes PPM blocks into a byte vector: begin lays down the block header and opens a range coder
 * after it, literal, match, run and filterRecord send bytes and escape sequences through the model
 * held in the shared PpmStreamState, and endFile or endBlock send the closing escape and flush the
 * coder. Between these, each coding call fails until begin has succeeded.
 */
#include "ppm_block_writer.h"

#include "ppm_symbol_encoder.h"

namespace ppmenc {

// Orders 2 to 16 map to 1 to 15, and 19, 22, ... 64 to 16 to 31, so the field fits in the flags
// byte's low five bits; 19 gives 16 and 64 gives 31.
int orderField(int order) {
    if (order >= 2 && order <= 16) return order - 1;
    if (order >= 19 && order <= 64 && (order - 16) % 3 == 0) return (order - 16) / 3 + 15;
    return -1;
}

bool PpmBlockWriter::begin(bool newModel, int order, int mib, int newEscape) {
    // The old coder is dropped first, so after a failed begin no coding call succeeds.
    coder_.reset();
    uint8_t flags = 0x80;
    if (newModel) {
        const int field = orderField(order);
        if (field < 0 || mib < 1 || mib > 256) return false;
        if (!state_.model.memory.startMemory(uint32_t(mib))) {
            // A failed start leaves no model that a later block could continue.
            state_.started = false;
            return false;
        }
        state_.model.initModel(order);
        state_.started = true;
        flags = uint8_t(flags | 0x20 | field);
    } else if (!state_.started) {
        return false;
    }
    if (newEscape >= 0) flags |= 0x40;
    out_.push_back(flags);
    // The memory byte stores 1 to 256 MiB as 0 to 255 and comes before the escape byte.
    if (newModel) out_.push_back(uint8_t(mib - 1));
    if (newEscape >= 0) {
        out_.push_back(uint8_t(newEscape));
        state_.escape = newEscape;
    }
    coder_.reset(new PpmRangeEncoder(out_));
    return true;
}

bool PpmBlockWriter::encodePpm(uint8_t b) { return encodePpmSymbol(state_.model, *coder_, b); }

bool PpmBlockWriter::literal(uint8_t b) {
    if (!symbol(b)) return false;
    // The escape byte followed by a code without a meaning stands for itself.
    return b != state_.escape || symbol(1);
}

bool PpmBlockWriter::match(uint32_t distance, uint32_t length) {
    // The distance goes minus 2 in three bytes and the length minus 32 in one: distance 2 with
    // length 32 is sent as escape, 4, 0, 0, 0, 0.
    if (distance < 2 || distance - 2 > 0xFFFFFF || length < 32 || length > 287) return false;
    const uint32_t d = distance - 2;
    return escapeCode(4) && symbol(uint8_t(d >> 16)) && symbol(uint8_t(d >> 8)) && symbol(uint8_t(d)) &&
           symbol(uint8_t(length - 32));
}

bool PpmBlockWriter::run(uint32_t length) {
    // One byte holds the length minus 4, so a run of 4 is sent as escape, 5, 0.
    if (length < 4 || length > 259) return false;
    return escapeCode(5) && symbol(uint8_t(length - 4));
}

bool PpmBlockWriter::filterRecord(const std::vector<uint8_t>& record) {
    if (!escapeCode(3)) return false;
    for (uint8_t b : record)
        if (!symbol(b)) return false;
    return true;
}

bool PpmBlockWriter::flush() {
    // A block that was never begun, or was already flushed, has no coder to flush.
    if (!coder_) return false;
    coder_->flush();
    coder_.reset();
    return true;
}

}  // namespace ppmenc
