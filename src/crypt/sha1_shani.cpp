// SHA-1 compression with SHA1RNDS4, SHA1NEXTE, SHA1MSG1 and SHA1MSG2. The
// state is held as ABCD in one register (A in the highest lane) and E in the
// highest lane of another; message words travel four to a register, first
// word in the highest lane. Every group of four schedule words is computed in
// full, so after the last group the four registers hold words 64 to 79, which
// the in-place form stores back into the block.
#include "crypt/sha1_shani.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// Only these functions are compiled for the extra instructions. The 32-bit
// Windows ABI guarantees only 4-byte stack alignment, so realign before any
// xmm spill.
#if defined(__i386__)
#define KX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer))
#else
#define KX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))
#endif

bool sha1ShaNiSupported() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    if ((ecx & bit_SSSE3) == 0 || (ecx & bit_SSE4_1) == 0) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & bit_SHA) != 0;
}

namespace {

// Reverses the bytes of the whole register: four big-endian words in memory
// become four words with the first one in the highest lane.
KX_SHA_TARGET inline __m128i loadWords(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// One group of four rounds with the round function f (0 to 3, fixed per
// call site), then E for the next group from the state before these rounds.
#define KX_SHA_ROUNDS(f, next)                                    \
    do {                                                          \
        __m128i before = abcd;                                    \
        abcd = _mm_sha1rnds4_epu32(abcd, e, f);                   \
        e = _mm_sha1nexte_epu32(before, next);                    \
    } while (0)

// Schedule words of group g from groups g-4 .. g-1, into the register of g-4.
#define KX_SHA_SCHEDULE(w0, w1, w2, w3) \
    w0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3)

__attribute__((always_inline)) KX_SHA_TARGET inline void compressBlock(__m128i& abcd, __m128i& eSaved,
                                                                      const uint8_t* p, uint8_t* writeBack) {
    const __m128i abcdSaved = abcd;
    __m128i w0 = loadWords(p);
    __m128i w1 = loadWords(p + 16);
    __m128i w2 = loadWords(p + 32);
    __m128i w3 = loadWords(p + 48);
    __m128i e = _mm_add_epi32(eSaved, w0);

    // Groups 0-3 use the loaded words; from group 4 on each group first
    // computes the words of the group after next-but-two.
    KX_SHA_ROUNDS(0, w1);  // rounds 0-3
    KX_SHA_ROUNDS(0, w2);  // 4-7
    KX_SHA_ROUNDS(0, w3);  // 8-11
    KX_SHA_SCHEDULE(w0, w1, w2, w3);
    KX_SHA_ROUNDS(0, w0);  // 12-15
    KX_SHA_SCHEDULE(w1, w2, w3, w0);
    KX_SHA_ROUNDS(0, w1);  // 16-19
    KX_SHA_SCHEDULE(w2, w3, w0, w1);
    KX_SHA_ROUNDS(1, w2);  // 20-23
    KX_SHA_SCHEDULE(w3, w0, w1, w2);
    KX_SHA_ROUNDS(1, w3);  // 24-27
    KX_SHA_SCHEDULE(w0, w1, w2, w3);
    KX_SHA_ROUNDS(1, w0);  // 28-31
    KX_SHA_SCHEDULE(w1, w2, w3, w0);
    KX_SHA_ROUNDS(1, w1);  // 32-35
    KX_SHA_SCHEDULE(w2, w3, w0, w1);
    KX_SHA_ROUNDS(1, w2);  // 36-39
    KX_SHA_SCHEDULE(w3, w0, w1, w2);
    KX_SHA_ROUNDS(2, w3);  // 40-43
    KX_SHA_SCHEDULE(w0, w1, w2, w3);
    KX_SHA_ROUNDS(2, w0);  // 44-47
    KX_SHA_SCHEDULE(w1, w2, w3, w0);
    KX_SHA_ROUNDS(2, w1);  // 48-51
    KX_SHA_SCHEDULE(w2, w3, w0, w1);
    KX_SHA_ROUNDS(2, w2);  // 52-55
    KX_SHA_SCHEDULE(w3, w0, w1, w2);
    KX_SHA_ROUNDS(2, w3);  // 56-59
    KX_SHA_SCHEDULE(w0, w1, w2, w3);
    KX_SHA_ROUNDS(3, w0);  // 60-63
    KX_SHA_SCHEDULE(w1, w2, w3, w0);
    KX_SHA_ROUNDS(3, w1);  // 64-67
    KX_SHA_SCHEDULE(w2, w3, w0, w1);
    KX_SHA_ROUNDS(3, w2);  // 68-71
    KX_SHA_SCHEDULE(w3, w0, w1, w2);
    KX_SHA_ROUNDS(3, w3);  // 72-75
    // Rounds 76-79, then E is the new E plus the saved one.
    KX_SHA_ROUNDS(3, eSaved);
    eSaved = e;
    abcd = _mm_add_epi32(abcd, abcdSaved);

    if (writeBack != nullptr) {
        // w0..w3 now hold words 64-67, 68-71, 72-75, 76-79. Put each register's
        // first word in the lowest lane: a plain store then writes the words in
        // order, least significant byte first.
        __m128i* out = reinterpret_cast<__m128i*>(writeBack);
        _mm_storeu_si128(out, _mm_shuffle_epi32(w0, 0x1B));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi32(w1, 0x1B));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi32(w2, 0x1B));
        _mm_storeu_si128(out + 3, _mm_shuffle_epi32(w3, 0x1B));
    }
}

#undef KX_SHA_ROUNDS
#undef KX_SHA_SCHEDULE

KX_SHA_TARGET inline void loadState(const uint32_t state[5], __m128i& abcd, __m128i& e) {
    abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}

KX_SHA_TARGET inline void storeState(uint32_t state[5], __m128i abcd, __m128i e) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace

KX_SHA_TARGET void sha1ShaNiBlocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
    __m128i abcd, e;
    loadState(state, abcd, e);
    for (; blocks > 0; blocks--, data += 64) compressBlock(abcd, e, data, nullptr);
    storeState(state, abcd, e);
}

KX_SHA_TARGET void sha1ShaNiBlockInPlace(uint32_t state[5], uint8_t block[64]) {
    __m128i abcd, e;
    loadState(state, abcd, e);
    compressBlock(abcd, e, block, block);
    storeState(state, abcd, e);
}

#else  // no SHA extensions on this architecture

bool sha1ShaNiSupported() { return false; }
void sha1ShaNiBlocks(uint32_t*, const uint8_t*, size_t) {}
void sha1ShaNiBlockInPlace(uint32_t*, uint8_t*) {}

#endif
