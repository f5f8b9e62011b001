// CRC-32 by folding: four 16-byte lanes are carried forward with carry-less
// multiplications by x^e mod P, then folded into one lane, reduced to 64 bits
// and finished with a Barrett reduction. All values stay bit-reflected, like
// the table path, so no byte or bit swapping is needed.
#include "crypt/crc32_clmul.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// Only these functions are compiled for the extra instructions; the rest of
// the module must still run on processors without them. The 32-bit Windows
// ABI guarantees only 4-byte stack alignment, so realign before any xmm spill.
#if defined(__i386__)
#define KX_CLMUL_TARGET __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))
#else
#define KX_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#endif

bool crc32ClmulSupported() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

namespace {

KX_CLMUL_TARGET inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves lane x forward by the distance the constants k stand for and adds
// the data that lies there.
KX_CLMUL_TARGET inline __m128i foldInto(__m128i x, __m128i k, __m128i data) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

KX_CLMUL_TARGET inline __m128i pair(uint64_t hi, uint64_t lo) {
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

}  // namespace

KX_CLMUL_TARGET uint32_t crc32ClmulBlocks(uint32_t crc, const uint8_t* p, size_t size) {
    // The running value belongs over the first four message bytes.
    __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load16(p + 16);
    __m128i x2 = load16(p + 32);
    __m128i x3 = load16(p + 48);
    p += 64;
    size -= 64;

    const __m128i k64 = pair(kCrc32Fold64Hi, kCrc32Fold64Lo);
    for (; size >= 64; size -= 64, p += 64) {
        x0 = foldInto(x0, k64, load16(p));
        x1 = foldInto(x1, k64, load16(p + 16));
        x2 = foldInto(x2, k64, load16(p + 32));
        x3 = foldInto(x3, k64, load16(p + 48));
    }

    const __m128i k16 = pair(kCrc32Fold16Hi, kCrc32Fold16Lo);
    x0 = foldInto(x0, k16, x1);
    x0 = foldInto(x0, k16, x2);
    x0 = foldInto(x0, k16, x3);
    for (; size >= 16; size -= 16, p += 16) x0 = foldInto(x0, k16, load16(p));

    // x0 now holds a 128-bit remainder R; the CRC is R * x^32 mod P.
    // 128 -> 96 bits: low half times x^96, plus the high half.
    const __m128i kReduce = pair(kCrc32Reduce64, kCrc32Fold16Hi);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i y = _mm_xor_si128(_mm_clmulepi64_si128(x0, kReduce, 0x00), _mm_srli_si128(x0, 8));
    // 96 -> 64 bits: lowest 32 bits times x^64, plus the rest.
    y = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(y, low32), kReduce, 0x10), _mm_srli_si128(y, 4));
    // Barrett: q = floor(high part * mu / x^32), remainder = y - q * P.
    const __m128i kBarrett = pair(kCrc32Poly33, kCrc32BarrettMu);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(y, low32), kBarrett, 0x00);
    __m128i qp = _mm_clmulepi64_si128(_mm_and_si128(q, low32), kBarrett, 0x10);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(y, qp), 1));
}

#else  // no carry-less multiplication on this architecture

bool crc32ClmulSupported() { return false; }

uint32_t crc32ClmulBlocks(uint32_t crc, const uint8_t*, size_t) { return crc; }

#endif
