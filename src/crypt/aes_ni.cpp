// AES-128 CBC decryption on AES-NI. CBC decryption is parallel: eight blocks
// (four on 32-bit x86, which has only eight xmm registers) go through the
// rounds together, then each is combined with the cipher block before it.
#include "crypt/aes_ni.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// Only these functions are compiled for the extra instructions. The 32-bit
// Windows ABI guarantees only 4-byte stack alignment, so realign before any
// xmm spill.
#if defined(__i386__)
#define KX_AES_TARGET __attribute__((target("aes,sse2"), force_align_arg_pointer))
#define KX_AES_LANES 4
#else
#define KX_AES_TARGET __attribute__((target("aes,sse2")))
#define KX_AES_LANES 8
#endif

bool aesNiSupported() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_AES) != 0 && (edx & bit_SSE2) != 0;
}

namespace {

KX_AES_TARGET inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KX_AES_TARGET inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

// The lanes are written out rather than looped over, so that they stay in
// registers even when the module is built for size.
#if defined(__i386__)
#define KX_AES_EACH_LANE(op) op(0) op(1) op(2) op(3)
#else
#define KX_AES_EACH_LANE(op) op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7)
#endif
#define KX_AES_LOAD(i) __m128i x##i = _mm_xor_si128(load16(data + 16 * i), last);
#define KX_AES_ROUND(i) x##i = _mm_aesdec_si128(x##i, key);
#define KX_AES_LAST(i) x##i = _mm_aesdeclast_si128(x##i, key);

KX_AES_TARGET void aesNiDecryptCbc(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data,
                                   size_t blocks) {
    const __m128i last = load16(roundKeys[10]);
    __m128i previous = load16(chainingValue);
    for (; blocks >= KX_AES_LANES; blocks -= KX_AES_LANES, data += 16 * KX_AES_LANES) {
        KX_AES_EACH_LANE(KX_AES_LOAD)
        for (int r = 9; r >= 1; r--) {
            const __m128i key = load16(roundKeys[r]);
            KX_AES_EACH_LANE(KX_AES_ROUND)
        }
        const __m128i key = load16(roundKeys[0]);
        KX_AES_EACH_LANE(KX_AES_LAST)
        // The cipher blocks are read again from the buffer rather than kept:
        // from the last block down, each output overwrites a block no longer
        // needed.
        const __m128i nextPrevious = load16(data + 16 * (KX_AES_LANES - 1));
#if !defined(__i386__)
        store16(data + 16 * 7, _mm_xor_si128(x7, load16(data + 16 * 6)));
        store16(data + 16 * 6, _mm_xor_si128(x6, load16(data + 16 * 5)));
        store16(data + 16 * 5, _mm_xor_si128(x5, load16(data + 16 * 4)));
        store16(data + 16 * 4, _mm_xor_si128(x4, load16(data + 16 * 3)));
#endif
        store16(data + 16 * 3, _mm_xor_si128(x3, load16(data + 16 * 2)));
        store16(data + 16 * 2, _mm_xor_si128(x2, load16(data + 16 * 1)));
        store16(data + 16 * 1, _mm_xor_si128(x1, load16(data)));
        store16(data, _mm_xor_si128(x0, previous));
        previous = nextPrevious;
    }
    for (; blocks > 0; blocks--, data += 16) {
        const __m128i cipher = load16(data);
        __m128i x = _mm_xor_si128(cipher, last);
        for (int r = 9; r >= 1; r--) x = _mm_aesdec_si128(x, load16(roundKeys[r]));
        x = _mm_aesdeclast_si128(x, load16(roundKeys[0]));
        store16(data, _mm_xor_si128(x, previous));
        previous = cipher;
    }
    store16(chainingValue, previous);
}

#undef KX_AES_EACH_LANE
#undef KX_AES_LOAD
#undef KX_AES_ROUND
#undef KX_AES_LAST

#else  // no AES instructions on this architecture

bool aesNiSupported() { return false; }
void aesNiDecryptCbc(const uint8_t (*)[16], uint8_t*, uint8_t*, size_t) {}

#endif
