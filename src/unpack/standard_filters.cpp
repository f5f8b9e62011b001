#include "unpack/standard_filters.h"

#include <cstdlib>
#include <cstring>

#include "unpack/audio_predictor.h"
#include "unpack/filter_vm.h"

namespace {

// Block sizes that the transforms accept; the output of the delta-like ones
// goes right after the block, so the block may fill half of the work area.
constexpr int32_t kMaxCallBlock = int32_t(kFilterWorkSize);
constexpr int32_t kMaxPairedBlock = int32_t(kFilterWorkSize / 2);

void callFilter(uint8_t* mem, const uint32_t* r, bool withJumps) {
    int32_t n = int32_t(r[4]);
    if (n >= kMaxCallBlock || n < 4) return;
    uint32_t fileOffset = r[6];
    constexpr uint32_t kAddressRange = 0x1000000;
    for (int32_t p = 0; p < n - 4;) {
        if (!withJumps) {
            // Other bytes are left alone: skip to the next E8 at once.
            const void* hit = std::memchr(mem + p, 0xE8, size_t(n - 4 - p));
            if (hit == nullptr) break;
            p = int32_t(static_cast<const uint8_t*>(hit) - mem);
        }
        uint8_t b = mem[p++];
        if (b != 0xE8 && !(withJumps && b == 0xE9)) continue;
        uint32_t a = loadLe32(mem + p);
        uint32_t o = uint32_t(p) + fileOffset;
        if (a & 0x80000000u) {
            if (((a + o) & 0x80000000u) == 0) storeLe32(mem + p, a + kAddressRange);
        } else if (((a - kAddressRange) & 0x80000000u) != 0) {
            storeLe32(mem + p, a - o);
        }
        p += 4;
    }
}

// Little-endian bit fields inside a 16-byte instruction bundle.
uint32_t bundleBits(const uint8_t* bundle, uint32_t pos, uint32_t count) {
    return (loadLe32(bundle + pos / 8) >> (pos & 7)) & ((1u << count) - 1);
}
void setBundleBits(uint8_t* bundle, uint32_t pos, uint32_t count, uint32_t value) {
    uint32_t mask = ((1u << count) - 1) << (pos & 7);
    uint32_t word = loadLe32(bundle + pos / 8);
    storeLe32(bundle + pos / 8, (word & ~mask) | ((value << (pos & 7)) & mask));
}

void itaniumFilter(uint8_t* mem, const uint32_t* r) {
    int32_t n = int32_t(r[4]);
    if (n >= kMaxCallBlock || n < 21) return;
    static const uint8_t kSlotMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    uint32_t f = r[6] >> 4;
    for (int32_t p = 0; p < n - 21; p += 16, f++) {
        int t = (mem[p] & 0x1F) - 16;
        if (t < 0 || kSlotMasks[t] == 0) continue;
        for (uint32_t slot = 0; slot < 3; slot++) {
            if ((kSlotMasks[t] >> slot & 1) == 0) continue;
            uint32_t q = 41 * slot + 5;
            if (bundleBits(mem + p, q + 37, 4) != 5) continue;
            uint32_t v = bundleBits(mem + p, q + 13, 20);
            setBundleBits(mem + p, q + 13, 20, (v - f) & 0xFFFFF);
        }
    }
}

void deltaFilter(uint8_t* mem, const uint32_t* r) {
    int32_t n = int32_t(r[4]);
    storeLe32(mem + kFilterGlobalAddr + 0x20, uint32_t(n));
    if (n >= kMaxPairedBlock || n <= 0) return;
    // Channels past the block length produce nothing, and a step of n or
    // more gives each channel one byte either way; the bound keeps a huge
    // channel count from spinning.
    uint32_t channels = r[0] < uint32_t(n) ? r[0] : uint32_t(n);
    uint32_t src = 0;
    for (uint32_t j = 0; j < channels; j++) {
        uint8_t prev = 0;
        for (uint32_t d = uint32_t(n) + j; d < 2 * uint32_t(n); d += channels) {
            prev = uint8_t(prev - mem[src++]);
            mem[d] = prev;
        }
    }
}

// The prediction of the RGB filter from the byte before in its channel, the
// one a row up and the one left of that.
inline uint32_t rgbPredict(uint32_t prev, uint32_t up, uint32_t upLeft) {
    int32_t pred = int32_t(prev + up - upLeft);
    int32_t pa = std::abs(pred - int32_t(prev));
    int32_t pb = std::abs(pred - int32_t(up));
    int32_t pc = std::abs(pred - int32_t(upLeft));
    if (pa <= pb && pa <= pc) return prev;
    return pb <= pc ? up : upLeft;
}

// The three channels side by side, pixel by pixel. Only for a row width of
// whole pixels: then the bytes a row up belong to the same channel and are
// restored already in either order, so the result is the channel-by-channel one.
void rgbPixels(uint8_t* mem, int32_t n, int32_t width) {
    uint8_t* dest = mem + n;
    const uint8_t* src[3];
    src[0] = mem;
    src[1] = src[0] + (n + 2) / 3;
    src[2] = src[1] + (n + 1) / 3;
    uint32_t prev[3] = {0, 0, 0};
    int32_t i = 0;
    // The first row (and the first pixel of the next) has nothing above.
    for (; i < n && i - width < 3; i++) {
        int32_t j = i % 3;
        prev[j] = uint8_t(prev[j] - *src[j]++);
        dest[i] = uint8_t(prev[j]);
    }
    while (i % 3 != 0 && i < n) {  // width is a multiple of 3, so i is too
        int32_t j = i % 3;
        const uint8_t* up = dest + i - width;
        prev[j] = uint8_t(rgbPredict(prev[j], up[0], up[-3]) - *src[j]++);
        dest[i++] = uint8_t(prev[j]);
    }
    for (; i + 3 <= n; i += 3) {
        const uint8_t* up = dest + i - width;
        for (int32_t j = 0; j < 3; j++) {
            prev[j] = uint8_t(rgbPredict(prev[j], up[j], up[j - 3]) - *src[j]++);
            dest[i + j] = uint8_t(prev[j]);
        }
    }
    for (int32_t j = 0; i < n; i++, j++) {
        const uint8_t* up = dest + i - width;
        prev[j] = uint8_t(rgbPredict(prev[j], up[0], up[-3]) - *src[j]++);
        dest[i] = uint8_t(prev[j]);
    }
}

void rgbFilter(uint8_t* mem, const uint32_t* r) {
    int32_t n = int32_t(r[4]);
    storeLe32(mem + kFilterGlobalAddr + 0x20, uint32_t(n));
    if (n >= kMaxPairedBlock || int32_t(r[1]) < 0 || n <= 0) return;
    int64_t width = int32_t(r[0] - 3);
    uint8_t* dest = mem + n;
    const uint8_t* src = mem;
    if (width >= 3 && width % 3 == 0 && width < n) {
        rgbPixels(mem, n, int32_t(width));
        src = nullptr;  // the channel loop below is skipped
    }
    for (int32_t j = 0; j < 3 && src != nullptr; j++) {
        uint32_t prev = 0;
        for (int32_t i = j; i < n; i += 3) {
            uint32_t choice = prev;
            int64_t u = int64_t(i) - width;
            if (u >= 3) {
                // An odd width can point past the block; such reads wrap
                // inside the machine memory like every other access.
                uint32_t at = uint32_t((int64_t(n) + u) & kFilterMemoryMask);
                choice = rgbPredict(prev, mem[at], mem[(at - 3) & kFilterMemoryMask]);
            }
            prev = uint8_t(choice - *src++);
            dest[i] = uint8_t(prev);
        }
    }
    for (int64_t i = int32_t(r[1]); i < int64_t(n) - 2; i += 3) {
        uint8_t g = dest[i + 1];
        dest[i] = uint8_t(dest[i] + g);
        dest[i + 2] = uint8_t(dest[i + 2] + g);
    }
}

void audioFilter(uint8_t* mem, const uint32_t* r) {
    int32_t n = int32_t(r[4]);
    storeLe32(mem + kFilterGlobalAddr + 0x20, uint32_t(n));
    if (n >= kMaxPairedBlock || n <= 0) return;
    uint32_t channels = r[0] < uint32_t(n) ? r[0] : uint32_t(n);  // as for delta
    const uint8_t* src = mem;
    for (uint32_t j = 0; j < channels; j++) {
        AudioPredictor predictor;
        for (uint32_t i = j; i < uint32_t(n); i += channels) {
            int32_t predicted = predictor.predict();
            uint8_t s = *src++;
            uint32_t out = uint32_t(predicted - int32_t(s)) & 0xFF;
            mem[n + i] = uint8_t(out);
            predictor.update(out, s);
        }
    }
}

void caseRestoreFilter(uint8_t* mem, const uint32_t* r) {
    int32_t n = int32_t(r[4]);
    if (n >= kMaxPairedBlock) return;
    int32_t src = 0, dst = n;
    while (src < n) {
        uint8_t b = mem[src++];
        if (b == 2) {
            uint8_t next = mem[src++];  // at most mem[n], inside the work area
            b = next == 2 ? 2 : uint8_t(next - 32);
        }
        mem[dst++] = b;
    }
    storeLe32(mem + kFilterGlobalAddr + 0x1C, uint32_t(dst > n ? dst - n : 0));
    storeLe32(mem + kFilterGlobalAddr + 0x20, uint32_t(n));
}

}  // namespace

void runStandardFilter(uint32_t number, uint8_t* memory, const uint32_t* r) {
    switch (number) {
        case StdE8: callFilter(memory, r, false); break;
        case StdE8E9: callFilter(memory, r, true); break;
        case StdItanium: itaniumFilter(memory, r); break;
        case StdDelta: deltaFilter(memory, r); break;
        case StdRgb: rgbFilter(memory, r); break;
        case StdAudio: audioFilter(memory, r); break;
        case StdCaseRestore: caseRestoreFilter(memory, r); break;
        default: break;
    }
}
