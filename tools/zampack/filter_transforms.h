// Forward transforms of the standard filters: each is the exact inverse of
// what the decoder's native filter does to a block, so the block the decoder
// reconstructs is the original data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lzenc {

// Block size limits the decoder applies (blocks at or above do nothing or
// leave undefined output, so the encoder stays below them).
constexpr uint32_t MaxE8Block = 0x3C000;
constexpr uint32_t MaxDataFilterBlock = 0x1E000;

// x86 CALL (and with e9, JMP) relative targets to absolute ones, in place.
// fileOffset: position of the block in the file.
void encodeE8(uint8_t* block, uint32_t n, uint32_t fileOffset, bool e9);

// Byte deltas per channel; dst gets the channels one after another.
void encodeDelta(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t channels);

// Image prediction: stride bytes per row (a multiple of 3, at least 6),
// green subtracted from its neighbours at greenPos, greenPos+3, ...
void encodeRgb(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t stride, uint32_t greenPos);

// Adaptive linear prediction per channel of 8-bit sample bytes.
void encodeAudio(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t channels);

}  // namespace lzenc
