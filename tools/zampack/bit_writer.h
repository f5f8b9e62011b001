// Bit output for the packed stream: most significant bit first, the order in
// which the decoder peeks its 16-bit windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzenc {

class StreamBitWriter {
public:
    explicit StreamBitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Appends the low `count` bits of value (count 0..32), high bit first.
    void put(uint32_t value, int count) {
        if (count == 0) return;
        acc_ = (acc_ << count) | (value & (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1)));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            out_.push_back(uint8_t(acc_ >> pending_));
        }
    }
    // Pads with zero bits up to the next byte boundary.
    void alignByte() {
        if (pending_ > 0) put(0, 8 - pending_);
    }
    uint64_t bitCount() const { return uint64_t(out_.size()) * 8 + pending_; }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int pending_ = 0;  // bits in acc_ not yet written, 0..7 between calls
};

}  // namespace lzenc
