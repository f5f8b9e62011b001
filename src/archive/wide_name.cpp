/*
 * Rebuilds a UTF-16 name from its packed bytes and the narrow name in the same field. The first
 * packed byte is a shared high byte. After it, each flag byte gives four two-bit operations, top
 * bits first. Each operation reads packed bytes through PackedInput or copies narrow bytes at the
 * output's own position.
 */
#include "archive/wide_name.h"

namespace {

// A bounded view of the packed bytes: a read past packedCount or past the held field gives 0
// instead of reading outside the buffer.
struct PackedInput {
    const uint8_t* field;
    size_t fieldSize;
    size_t start;
    size_t count;
    size_t pos;

    uint8_t byteAt(size_t i) const {
        if (i >= count || start + i >= fieldSize) return 0;
        return field[start + i];
    }
    uint8_t next() { return byteAt(pos++); }
};

}  // namespace

void decodeWideName(const uint8_t* field, size_t fieldSize, size_t packedStart, size_t packedCount,
                    char16_t* out, size_t capacity) {
    PackedInput in = {field, fieldSize, packedStart, packedCount, 0};
    const uint32_t high = in.next();
    auto narrowAt = [&](size_t i) -> uint32_t { return i < fieldSize ? field[i] : 0; };

    size_t outPos = 0;
    uint32_t flags = 0;
    int flagBits = 0;
    // An operation that reads past packedCount gets zeros, and the loop then stops.
    while (in.pos < packedCount && outPos < capacity) {
        if (flagBits == 0) {
            flags = in.next();
            flagBits = 8;
        }
        // For example, flag byte 0x63 (01 10 00 11) gives operations 1, 2, 0 and 3.
        switch (flags >> 6) {
        case 0:
            out[outPos++] = in.next();
            break;
        case 1:
            out[outPos++] = static_cast<char16_t>(in.next() + (high << 8));
            break;
        case 2: {
            uint32_t low = in.next();
            uint32_t hi = in.next();
            out[outPos++] = static_cast<char16_t>(low | (hi << 8));
            break;
        }
        default: {
            uint32_t length = in.next();
            if (length & 0x80) {
                uint32_t correction = in.next();
                // A length byte with its top bit set gives (low seven bits + 2) units. Each is the
                // narrow byte plus correction, modulo 256, under the high byte: 0x81 gives three
                // units.
                for (length = (length & 0x7F) + 2; length > 0 && outPos < capacity; length--, outPos++)
                    out[outPos] = static_cast<char16_t>(((narrowAt(outPos) + correction) & 0xFF) + (high << 8));
            } else {
                // Without the top bit, length + 2 narrow bytes are copied unchanged, so 0 copies
                // two.
                for (length += 2; length > 0 && outPos < capacity; length--, outPos++)
                    out[outPos] = static_cast<char16_t>(narrowAt(outPos));
            }
            break;
        }
        }
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    // When the output is full, its last unit gives way to the terminating zero.
    if (outPos >= capacity) outPos = capacity - 1;
    out[outPos] = 0;
}
