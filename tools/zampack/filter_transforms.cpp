/*
 * Forward versions of the standard filters, applied one block at a time. encodeE8 rewrites call
 * operands in place. Delta, RGB and audio read src and write dst with the channels one after
 * another.
 */
#include "filter_transforms.h"

#include "unpack/audio_predictor.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace lzenc {

void encodeE8(uint8_t* block, uint32_t n, uint32_t fileOffset, bool e9) {
    // The scan ends 4 bytes before the end so an operand always fits.
    if (n >= MaxE8Block || n < 4) return;
    const int32_t fileSize = 0x1000000;
    for (uint32_t p = 0; p < n - 4;) {
        uint8_t b = block[p++];
        if (b != 0xE8 && !(e9 && b == 0xE9)) continue;
        // o is the file position just past the opcode. A target with x + o in [0, 16M) is stored
        // as x + o; one in [16M - o, 16M) as the negative x - 16M; others are kept. Example: o =
        // 0x100, x = 0x20 stores 0x120.
        int32_t o = int32_t(p + fileOffset);
        int32_t x = int32_t(uint32_t(block[p]) | uint32_t(block[p + 1]) << 8 |
                            uint32_t(block[p + 2]) << 16 | uint32_t(block[p + 3]) << 24);
        // Decoder: y < 0 and y + o >= 0 -> y + 16M; 0 <= y < 16M -> y - o; else y.
        int64_t y = x;
        if (int64_t(x) + o >= 0 && int64_t(x) + o < fileSize)
            y = int64_t(x) + o;
        else if (x >= fileSize - o && x < fileSize)
            y = int64_t(x) - fileSize;
        uint32_t u = uint32_t(y);
        block[p] = uint8_t(u);
        block[p + 1] = uint8_t(u >> 8);
        block[p + 2] = uint8_t(u >> 16);
        block[p + 3] = uint8_t(u >> 24);
        // The operand is skipped, so its bytes are never read as opcodes.
        p += 4;
    }
}

// Stores prev - current per channel, prev starting at 0: with 2 channels, src 10, 20, 13, 25 gives
// 246, 253, 236, 251.
void encodeDelta(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t channels) {
    uint32_t out = 0;
    for (uint32_t j = 0; j < channels; j++) {
        uint8_t prev = 0;
        for (uint32_t i = j; i < n; i += channels) {
            dst[out++] = uint8_t(prev - src[i]);
            prev = src[i];
        }
    }
}

void encodeRgb(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t stride, uint32_t greenPos) {
    // The decoder adds green back last, so predict on the green-subtracted image.
    std::vector<uint8_t> d(src, src + n);
    // Red and blue lose the pixel's original green; a trailing partial pixel is left as it is.
    for (uint32_t i = greenPos; i + 2 < n; i += 3) {
        d[i] = uint8_t(d[i] - src[i + 1]);
        d[i + 2] = uint8_t(d[i + 2] - src[i + 1]);
    }
    // The byte above is u = i - (stride - 3), with ul = u - 3; until u reaches 3 the previous byte
    // of the channel is the prediction.
    const int32_t w = int32_t(stride) - 3;
    uint32_t out = 0;
    for (uint32_t j = 0; j < 3; j++) {
        uint32_t prev = 0;
        for (uint32_t i = j; i < n; i += 3) {
            int32_t u = int32_t(i) - w;
            uint32_t choice = prev;
            if (u >= 3) {
                uint32_t up = d[size_t(u)], ul = d[size_t(u - 3)];
                int32_t pred = int32_t(prev + up - ul);
                int32_t pa = std::abs(pred - int32_t(prev));
                int32_t pb = std::abs(pred - int32_t(up));
                int32_t pc = std::abs(pred - int32_t(ul));
                // Of prev, up and ul, the one closest to prev + up - ul is chosen, ties going to
                // prev and then up.
                if (pa <= pb && pa <= pc)
                    choice = prev;
                else if (pb <= pc)
                    choice = up;
                else
                    choice = ul;
            }
            dst[out++] = uint8_t(choice - d[i]);
            prev = d[i];
        }
    }
}

void encodeAudio(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t channels) {
    uint32_t out = 0;
    for (uint32_t j = 0; j < channels; j++) {
        // Each channel gets a fresh predictor, asked for a prediction before it sees the byte and
        // then updated with the byte and its residual.
        AudioPredictor predictor;
        for (uint32_t i = j; i < n; i += channels) {
            uint32_t predicted = uint32_t(predictor.predict()) & 0xFF;
            uint32_t r = src[i];
            uint8_t s = uint8_t(predicted - r);
            dst[out++] = s;
            predictor.update(r, s);
        }
    }
}

}  // namespace lzenc
