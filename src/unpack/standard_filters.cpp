#include "unpack/standard_filters.h"

#include <cstdlib>
#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#define KX_AUDIO_SSE2 1
#endif

#include "unpack/audio_predictor.h"
#include "unpack/filter_vm.h"

namespace {

// Block sizes that the transforms accept; the output of the delta-like ones
// goes right after the block, so the block may fill half of the work area.
constexpr int32_t kMaxCallBlock = int32_t(kFilterWorkSize);
constexpr int32_t kMaxPairedBlock = int32_t(kFilterWorkSize / 2);

// The first position from p on, below end, of an 0xE8 byte (or 0xE9 too
// with jumps), or end. Other bytes are left alone, so the scan skips them a
// word at a time: a word with no 0xE8/0xE9 byte has no zero byte once each
// byte has its low bit set and 0xE9 taken away.
int32_t nextCall(const uint8_t* mem, int32_t p, int32_t end, bool withJumps) {
    if (!withJumps) {
        const void* hit = p < end ? std::memchr(mem + p, 0xE8, size_t(end - p)) : nullptr;
        return hit == nullptr ? end : int32_t(static_cast<const uint8_t*>(hit) - mem);
    }
    constexpr size_t kOnes = size_t(-1) / 255;  // 0x0101...
    for (; p + int32_t(sizeof(size_t)) <= end; p += int32_t(sizeof(size_t))) {
        size_t v;
        std::memcpy(&v, mem + p, sizeof v);
        v = (v | kOnes) ^ (kOnes * 0xE9);
        if (((v - kOnes) & ~v & (kOnes * 0x80)) != 0) break;
    }
    while (p < end && (mem[p] | 1) != 0xE9) p++;
    return p;
}

void callFilter(uint8_t* mem, const uint32_t* r, bool withJumps) {
    int32_t n = int32_t(r[4]);
    if (n >= kMaxCallBlock || n < 4) return;
    uint32_t fileOffset = r[6];
    constexpr uint32_t kAddressRange = 0x1000000;
    for (int32_t p = 0; p < n - 4;) {
        p = nextCall(mem, p, n - 4, withJumps);
        if (p >= n - 4) break;
        p++;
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
// one a row up and the one left of that: of the three, the one nearest to
// prev + up - upLeft, prev first, then up. Selects rather than branches (the
// choice is data), and pa, the distance of prev, needs no prev: it is
// |up - upLeft|, so the chain from byte to byte is short.
inline uint32_t rgbPredict(uint32_t prev, uint32_t up, uint32_t upLeft) {
    int32_t pa = std::abs(int32_t(up) - int32_t(upLeft));
    int32_t pb = std::abs(int32_t(prev) - int32_t(upLeft));
    int32_t pc = std::abs(int32_t(prev + up) - 2 * int32_t(upLeft));
    uint32_t other = pb <= pc ? up : upLeft;
    return (pa <= pb) & (pa <= pc) ? prev : other;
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

// The audio filter's weights move after bytes 0, 32, 64, ... of a channel,
// by the smallest of seven error sums over the bytes since the last move.
// x is the stored difference times 8, d1 to d3 the deltas the prediction of
// each byte used: the last delta and the two differences of deltas before.
// The sums work on a block of the deltas `e` (three earlier ones first) and
// the block's source bytes.
void audioSums(const uint8_t* src, const int16_t* e, uint32_t n, uint32_t* sums) {
    for (uint32_t i = 0; i < n; i++) {
        addAudioErrors(sums, int32_t(int8_t(src[i])) * 8, e[i + 2], e[i + 2] - e[i + 1], e[i + 1] - e[i]);
    }
}

#if defined(KX_AUDIO_SSE2)
// The sums of a whole block of 32 bytes, eight at a time in 16-bit lanes (a
// lane adds at most four values of at most 1279). Built for SSE2 also where
// the rest of the program is not; callers ask hasSse2() first.
__attribute__((target("sse2"))) void audioSums32(const uint8_t* src, const int16_t* e, uint32_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[7];
    for (__m128i& a : acc) a = zero;
    for (uint32_t i = 0; i < 32; i += 8) {
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
        __m128i x = _mm_slli_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8), 3);
        __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i));
        __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i + 1));
        __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + i + 2));
        __m128i d2 = _mm_sub_epi16(d1, h1);
        __m128i d3 = _mm_sub_epi16(h1, h0);
        __m128i v[7] = {x,
                        _mm_sub_epi16(x, d1), _mm_add_epi16(x, d1),
                        _mm_sub_epi16(x, d2), _mm_add_epi16(x, d2),
                        _mm_sub_epi16(x, d3), _mm_add_epi16(x, d3)};
        for (int j = 0; j < 7; j++) acc[j] = _mm_add_epi16(acc[j], _mm_max_epi16(v[j], _mm_sub_epi16(zero, v[j])));
    }
    const __m128i ones = _mm_set1_epi16(1);
    for (int j = 0; j < 7; j++) {
        __m128i v = _mm_madd_epi16(acc[j], ones);
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
        sums[j] = uint32_t(_mm_cvtsi128_si32(v));
    }
}

bool hasSse2() {
#if defined(__x86_64__)
    return true;
#else
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
#endif
}
#endif

void moveAudioWeights(const uint8_t* src, const int16_t* e, uint32_t n, int32_t* k, bool sse2) {
    uint32_t sums[7] = {};
#if defined(KX_AUDIO_SSE2)
    if (sse2 && n == 32)
        audioSums32(src, e, sums);
    else
#endif
        audioSums(src, e, n, sums);
    uint32_t best = 0;
    for (uint32_t j = 1; j < 7; j++)
        if (sums[j] < sums[best]) best = j;
    if (best == 0) return;
    // Sums 1, 3, 5 lower weight (best - 1) / 2, sums 2, 4, 6 raise it.
    int32_t& w = k[(best - 1) / 2];
    if (best & 1) {
        if (w >= -16) w--;
    } else if (w < 16) {
        w++;
    }
}

// A channel of the audio filter: its source bytes in order, its output
// every `stride` bytes, the weights, the last three deltas (newest first),
// the last output byte, and the deltas of the current block of 32.
struct AudioChannel {
    const uint8_t* src;
    uint8_t* dst;
    int32_t k[3];
    int32_t e1, e2, e3;
    uint32_t p;
    int16_t e[3 + 32];
};

// Bytes [t, tEnd) of G channels side by side (each has them). The
// prediction of a byte is the byte before plus (k1*d1 + k2*d2 + k3*d3) >> 3,
// so its delta to the byte before (the next d1) is that sum shifted less the
// source byte, and the output is the running sum of the deltas: the chain
// from byte to byte is one multiply, and channels side by side overlap theirs.
// The weights move after bytes 0, 32, 64, ... of a channel.
template <int G>
void audioRange(AudioChannel* ch, uint32_t stride, uint32_t t, uint32_t tEnd, bool sse2) {
    while (t < tEnd) {
        uint32_t blockStart = t == 0 ? 0 : (t - 1) / 32 * 32 + 1;
        uint32_t blockEnd = t == 0 ? 1 : blockStart + 32;
        uint32_t end = blockEnd < tEnd ? blockEnd : tEnd;
        int32_t e1[G], e2[G], e3[G], k12[G], k2[G], k3[G];
        uint32_t p[G];
        for (int g = 0; g < G; g++) {
            AudioChannel& c = ch[g];
            if (t == blockStart) {
                c.e[0] = int16_t(c.e3);
                c.e[1] = int16_t(c.e2);
                c.e[2] = int16_t(c.e1);
            }
            e1[g] = c.e1, e2[g] = c.e2, e3[g] = c.e3, p[g] = c.p;
            k12[g] = c.k[0] + c.k[1], k2[g] = c.k[1], k3[g] = c.k[2];
        }
        // One byte of channel g from its source byte: its delta.
        auto step = [&](int g, uint8_t source) {
            int32_t sum = k12[g] * e1[g] + (k3[g] * (e2[g] - e3[g]) - k2[g] * e2[g]);
            int32_t delta = int8_t(uint8_t(uint32_t(sum >> 3) - source));
            p[g] = (p[g] + uint32_t(delta)) & 0xFF;
            e3[g] = e2[g];
            e2[g] = e1[g];
            e1[g] = delta;
            return int16_t(delta);
        };
        if constexpr (G == 1) {
            for (uint32_t i = t; i < end; i++) {
                ch->e[3 + i - blockStart] = step(0, ch->src[i]);
                ch->dst[size_t(i) * stride] = uint8_t(p[0]);
            }
        } else {
            // Side by side, the pointers in locals: the output stores are
            // bytes, which could change the channels' fields as far as the
            // compiler knows, and reloading them costs more than registers.
            const uint8_t* src[G];
            uint8_t* dst[G];
            int16_t* deltas[G];
            for (int g = 0; g < G; g++) {
                src[g] = ch[g].src + t;
                dst[g] = ch[g].dst + size_t(t) * stride;
                deltas[g] = ch[g].e + 3 + (t - blockStart);
            }
            for (uint32_t i = 0; i < end - t; i++) {
#pragma GCC unroll 4
                for (int g = 0; g < G; g++) {
                    deltas[g][i] = step(g, src[g][i]);
                    *dst[g] = uint8_t(p[g]);
                    dst[g] += stride;
                }
            }
        }
        for (int g = 0; g < G; g++) {
            AudioChannel& c = ch[g];
            c.e1 = e1[g], c.e2 = e2[g], c.e3 = e3[g], c.p = p[g];
            if (end == blockEnd) moveAudioWeights(c.src + blockStart, c.e, blockEnd - blockStart, c.k, sse2);
        }
        t = end;
    }
}

#if defined(KX_AUDIO_SSE2)
// Bytes [0, tEnd) of `lanes` neighbouring channels (2 or 4, each has them)
// as audioRange does them, one channel per 16-bit lane (with two, lanes 2
// and 3 repeat them). The products go times 32, modulo 2^16: bits 8 to 15
// of (sum << 5) - (source << 8) are the low byte of (sum >> 3) - source, so
// an arithmetic shift by 8 gives the delta, and the chain from byte to byte
// is a multiply, an add and a shift for all the channels at once. The
// output bytes of a step are neighbours: one store. The error sums of a
// block run alongside, two sums per register (lanes 0-3 and 4-7; a lane
// adds at most 32 values of at most 1279), and the weights move in the
// lanes too. A block left unfinished at tEnd keeps its deltas in the
// channels for audioRange to go on with.
__attribute__((target("sse2"))) void audioRangeSse2(AudioChannel* ch, int lanes, uint32_t stride, uint32_t tEnd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowBytes = _mm_set1_epi16(0xFF);
    alignas(16) int16_t lane[7][8] = {};
    for (int g = 0; g < 4; g++) {
        const AudioChannel& c = ch[g % lanes];
        lane[0][g] = int16_t(c.e1);
        lane[1][g] = int16_t(c.e2);
        lane[2][g] = int16_t(c.e3);
        lane[3][g] = int16_t(c.p);
        for (int j = 0; j < 3; j++) lane[4 + j][g] = int16_t(c.k[j]);
    }
    __m128i* state = reinterpret_cast<__m128i*>(lane);
    // The last delta, the one before, and the difference of those two before.
    __m128i e1 = _mm_load_si128(state), e2 = _mm_load_si128(state + 1);
    __m128i d3 = _mm_sub_epi16(e2, _mm_load_si128(state + 2));
    __m128i p = _mm_load_si128(state + 3);
    __m128i k1 = _mm_load_si128(state + 4), k2 = _mm_load_si128(state + 5), k3 = _mm_load_si128(state + 6);
    // The deltas of a block, three earlier ones first, four lanes a row.
    alignas(16) int16_t rows[3 + 32][4];
    uint8_t* dst = ch[0].dst;
    for (uint32_t t = 0; t < tEnd;) {
        uint32_t blockEnd = t == 0 ? 1 : t + 32;
        uint32_t end = blockEnd < tEnd ? blockEnd : tEnd;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[0]), _mm_sub_epi16(e2, d3));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[1]), e2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[2]), e1);
        const __m128i k12 = _mm_slli_epi16(_mm_add_epi16(k1, k2), 5);
        const __m128i k2x = _mm_slli_epi16(k2, 5), k3x = _mm_slli_epi16(k3, 5);
        // Sums 1|3, 2|4, 5|0 and 6|unused.
        __m128i minus = zero, plus = zero, third = zero, last = zero;
        const uint8_t* src0 = ch[0].src + t;
        const uint8_t* src1 = ch[1].src + t;
        const uint8_t* src2 = ch[2 % lanes].src + t;
        const uint8_t* src3 = ch[3 % lanes].src + t;
        for (uint32_t i = 0; i < end - t; i++, dst += stride) {
            uint32_t bytes = src0[i] | src1[i] << 8 | src2[i] << 16 | uint32_t(src3[i]) << 24;
            __m128i source = _mm_unpacklo_epi8(zero, _mm_cvtsi32_si128(int(bytes)));
            __m128i rest = _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(k3x, d3), _mm_mullo_epi16(k2x, e2)), source);
            __m128i delta = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(k12, e1), rest), 8);
            // The errors of this byte against the deltas its prediction used.
            __m128i x = _mm_srai_epi16(source, 5);
            __m128i xx = _mm_unpacklo_epi64(x, x);
            __m128i d2 = _mm_sub_epi16(e1, e2);
            __m128i d12 = _mm_unpacklo_epi64(e1, d2);
            __m128i d30 = _mm_move_epi64(d3);
            __m128i a = _mm_sub_epi16(xx, d12), b = _mm_add_epi16(xx, d12);
            __m128i c = _mm_sub_epi16(xx, d30), d = _mm_add_epi16(x, d3);
            minus = _mm_add_epi16(minus, _mm_max_epi16(a, _mm_sub_epi16(zero, a)));
            plus = _mm_add_epi16(plus, _mm_max_epi16(b, _mm_sub_epi16(zero, b)));
            third = _mm_add_epi16(third, _mm_max_epi16(c, _mm_sub_epi16(zero, c)));
            last = _mm_add_epi16(last, _mm_max_epi16(d, _mm_sub_epi16(zero, d)));
            d3 = d2;
            e2 = e1;
            e1 = delta;
            p = _mm_and_si128(_mm_add_epi16(p, delta), lowBytes);
            uint32_t out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
            if (lanes == 4) {
                std::memcpy(dst, &out, 4);
            } else {
                uint16_t two = uint16_t(out);
                std::memcpy(dst, &two, 2);
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[3 + i]), delta);
        }
        if (end != blockEnd) {
            for (int g = 0; g < lanes; g++)
                for (uint32_t j = 0; j < 3 + end - t; j++) ch[g].e[j] = rows[j][g];
            break;
        }
        // The first smallest sum in each lane (compared without sign), as
        // moveAudioWeights picks it, then its weight's step within -17..16.
        const __m128i bias = _mm_set1_epi16(-0x8000);
        __m128i sums[7] = {_mm_unpackhi_epi64(third, third), minus, plus, _mm_unpackhi_epi64(minus, minus),
                           _mm_unpackhi_epi64(plus, plus), third, last};
        __m128i best = _mm_xor_si128(sums[0], bias), which = zero;
        for (int j = 1; j < 7; j++) {
            __m128i s = _mm_xor_si128(sums[j], bias);
            __m128i lower = _mm_cmpgt_epi16(best, s);
            best = _mm_min_epi16(best, s);
            which = _mm_or_si128(_mm_andnot_si128(lower, which), _mm_and_si128(lower, _mm_set1_epi16(int16_t(j))));
        }
        __m128i* weights[3] = {&k1, &k2, &k3};
        for (int j = 0; j < 3; j++) {
            __m128i w = *weights[j];
            __m128i down = _mm_and_si128(_mm_cmpeq_epi16(which, _mm_set1_epi16(int16_t(2 * j + 1))),
                                         _mm_cmpgt_epi16(w, _mm_set1_epi16(-17)));
            __m128i up = _mm_and_si128(_mm_cmpeq_epi16(which, _mm_set1_epi16(int16_t(2 * j + 2))),
                                       _mm_cmpgt_epi16(_mm_set1_epi16(16), w));
            *weights[j] = _mm_sub_epi16(_mm_add_epi16(w, down), up);  // a set mask is -1
        }
        t = end;
    }
    _mm_store_si128(state, e1);
    _mm_store_si128(state + 1, e2);
    _mm_store_si128(state + 2, _mm_sub_epi16(e2, d3));
    _mm_store_si128(state + 3, p);
    _mm_store_si128(state + 4, k1);
    _mm_store_si128(state + 5, k2);
    _mm_store_si128(state + 6, k3);
    for (int g = 0; g < lanes; g++) {
        AudioChannel& c = ch[g];
        c.e1 = lane[0][g], c.e2 = lane[1][g], c.e3 = lane[2][g], c.p = uint32_t(lane[3][g]);
        for (int j = 0; j < 3; j++) c.k[j] = lane[4 + j][g];
    }
}
#endif

void audioFilter(uint8_t* mem, const uint32_t* r) {
    int32_t n = int32_t(r[4]);
    storeLe32(mem + kFilterGlobalAddr + 0x20, uint32_t(n));
    if (n >= kMaxPairedBlock || n <= 0) return;
    uint32_t channels = r[0] < uint32_t(n) ? r[0] : uint32_t(n);  // as for delta
    auto count = [&](uint32_t j) { return (uint32_t(n) - j + channels - 1) / channels; };
#if defined(KX_AUDIO_SSE2)
    bool sse2 = hasSse2();
#else
    bool sse2 = false;
#endif
    const uint8_t* src = mem;
    for (uint32_t j = 0; j < channels;) {
        // Neighbouring channels side by side: four or two in the lanes of
        // SSE2 registers, or two in general registers where the processor
        // has enough of them. A channel has as many bytes as the next one
        // or one more, so all of a group have those of its last, and the
        // others' last byte follows alone.
        uint32_t left = channels - j;
        uint32_t group = sse2 && left >= 4 ? 4 : (sse2 || sizeof(void*) >= 8) && left >= 2 ? 2 : 1;
        AudioChannel ch[4];
        for (uint32_t g = 0; g < group; g++) {
            ch[g] = AudioChannel{src, mem + n + j + g, {0, 0, 0}, 0, 0, 0, 0, {}};
            src += count(j + g);
        }
        uint32_t common = count(j + group - 1);
#if defined(KX_AUDIO_SSE2)
        if (group >= 2 && sse2)
            audioRangeSse2(ch, int(group), channels, common);
        else
#endif
        if (sizeof(void*) >= 8 && group == 2)
            audioRange<2>(ch, channels, 0, common, sse2);
        else
            audioRange<1>(ch, channels, 0, common, sse2);
        for (uint32_t g = 0; g + 1 < group; g++)
            if (count(j + g) > common) audioRange<1>(&ch[g], channels, common, count(j + g), sse2);
        j += group;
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
