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

KX_AES_TARGET void aesNiDecryptCbc(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data,
                                   size_t blocks) {
    __m128i k[11];
    for (int r = 0; r < 11; r++) k[r] = load16(roundKeys[r]);
    __m128i previous = load16(chainingValue);
    for (; blocks >= KX_AES_LANES; blocks -= KX_AES_LANES, data += 16 * KX_AES_LANES) {
        __m128i cipher[KX_AES_LANES], x[KX_AES_LANES];
        for (int i = 0; i < KX_AES_LANES; i++) {
            cipher[i] = load16(data + 16 * i);
            x[i] = _mm_xor_si128(cipher[i], k[10]);
        }
        for (int r = 9; r >= 1; r--)
            for (int i = 0; i < KX_AES_LANES; i++) x[i] = _mm_aesdec_si128(x[i], k[r]);
        for (int i = 0; i < KX_AES_LANES; i++) x[i] = _mm_aesdeclast_si128(x[i], k[0]);
        store16(data, _mm_xor_si128(x[0], previous));
        for (int i = 1; i < KX_AES_LANES; i++) store16(data + 16 * i, _mm_xor_si128(x[i], cipher[i - 1]));
        previous = cipher[KX_AES_LANES - 1];
    }
    for (; blocks > 0; blocks--, data += 16) {
        __m128i cipher = load16(data);
        __m128i x = _mm_xor_si128(cipher, k[10]);
        for (int r = 9; r >= 1; r--) x = _mm_aesdec_si128(x, k[r]);
        x = _mm_aesdeclast_si128(x, k[0]);
        store16(data, _mm_xor_si128(x, previous));
        previous = cipher;
    }
    store16(chainingValue, previous);
}

#else  // no AES instructions on this architecture

bool aesNiSupported() { return false; }
void aesNiDecryptCbc(const uint8_t (*)[16], uint8_t*, uint8_t*, size_t) {}

#endif
