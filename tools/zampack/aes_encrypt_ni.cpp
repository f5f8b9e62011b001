// CBC encryption with AESENC and AESENCLAST, one block at a time: each block
// needs the cipher block before it.
#include "aes_encrypt_ni.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#if defined(__i386__)
#define KX_AES_TARGET __attribute__((target("aes,sse2"), force_align_arg_pointer))
#else
#define KX_AES_TARGET __attribute__((target("aes,sse2")))
#endif

KX_AES_TARGET void aesNiEncryptCbc(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data,
                                   size_t blocks) {
    __m128i k[11];
    for (int r = 0; r < 11; r++) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[r]));
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chainingValue));
    for (; blocks > 0; blocks--, data += 16) {
        __m128i plain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        x = _mm_xor_si128(_mm_xor_si128(x, plain), k[0]);
        for (int r = 1; r <= 9; r++) x = _mm_aesenc_si128(x, k[r]);
        x = _mm_aesenclast_si128(x, k[10]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data), x);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chainingValue), x);
}

#else  // no AES instructions on this architecture

void aesNiEncryptCbc(const uint8_t (*)[16], uint8_t*, uint8_t*, size_t) {}

#endif
