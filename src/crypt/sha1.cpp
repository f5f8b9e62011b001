// SHA-1 streaming (init, update, final) and the portable block function; the
// processor's SHA instructions are used through sha1_shani when present.
#include "crypt/sha1.h"

#include <atomic>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/secure_wipe.h"
#include "crypt/sha1_shani.h"

namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Word i of the message schedule, kept in the 16-word circle w.
inline uint32_t schedule(uint32_t* w, int i) {
    if (i < 16) return w[i];
    return w[i & 15] = rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
}

// The four round functions with their constants; five rounds per step so the
// five working variables rotate by renaming.
#define KX_SHA1_ROUND(f, k, a, b, c, d, e, i)              \
    do {                                                   \
        e += rol(a, 5) + (f) + (k) + schedule(w, i);       \
        b = rol(b, 30);                                    \
    } while (0)
#define KX_SHA1_FIVE(f, k, i)                        \
    do {                                             \
        KX_SHA1_ROUND(f(b, c, d), k, a, b, c, d, e, i);     \
        KX_SHA1_ROUND(f(a, b, c), k, e, a, b, c, d, i + 1); \
        KX_SHA1_ROUND(f(e, a, b), k, d, e, a, b, c, i + 2); \
        KX_SHA1_ROUND(f(d, e, a), k, c, d, e, a, b, i + 3); \
        KX_SHA1_ROUND(f(c, d, e), k, b, c, d, e, a, i + 4); \
    } while (0)
#define KX_SHA1_CH(x, y, z) (((x) & ((y) ^ (z))) ^ (z))
#define KX_SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define KX_SHA1_MAJ(x, y, z) ((((x) | (y)) & (z)) | ((x) & (y)))

// Compresses one block; when writeBack is given, stores the 16 schedule words
// the block ends with there, least significant byte first.
inline void compressPortable(uint32_t state[5], const uint8_t* p, uint8_t* writeBack) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = loadBe32(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 20; i += 5) KX_SHA1_FIVE(KX_SHA1_CH, 0x5A827999u, i);
    for (int i = 20; i < 40; i += 5) KX_SHA1_FIVE(KX_SHA1_PARITY, 0x6ED9EBA1u, i);
    for (int i = 40; i < 60; i += 5) KX_SHA1_FIVE(KX_SHA1_MAJ, 0x8F1BBCDCu, i);
    for (int i = 60; i < 80; i += 5) KX_SHA1_FIVE(KX_SHA1_PARITY, 0xCA62C1D6u, i);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    if (writeBack != nullptr)
        for (int i = 0; i < 16; i++) storeLe32(writeBack + 4 * i, w[i]);
}

#undef KX_SHA1_ROUND
#undef KX_SHA1_FIVE
#undef KX_SHA1_CH
#undef KX_SHA1_PARITY
#undef KX_SHA1_MAJ

void blocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; blocks--, data += 64) compressPortable(state, data, nullptr);
}

void inPlacePortable(uint32_t state[5], uint8_t block[64]) { compressPortable(state, block, block); }

using BlocksFn = void (*)(uint32_t*, const uint8_t*, size_t);
using InPlaceFn = void (*)(uint32_t*, uint8_t*);

void resolveBlocks(uint32_t* state, const uint8_t* data, size_t blocks);
void resolveInPlace(uint32_t* state, uint8_t* block);

// Both start at a resolver, which asks the processor once and puts the chosen
// pair here. Constant-initialised, so no start-up code runs; atomic, so tools
// that hash on several threads may race on the first call harmlessly.
std::atomic<BlocksFn> blocksImpl{resolveBlocks};
std::atomic<InPlaceFn> inPlaceImpl{resolveInPlace};

void choose(bool generic) {
    bool fast = !generic && sha1ShaNiSupported();
    blocksImpl.store(fast ? sha1ShaNiBlocks : blocksPortable, std::memory_order_relaxed);
    inPlaceImpl.store(fast ? sha1ShaNiBlockInPlace : inPlacePortable, std::memory_order_relaxed);
}

void resolveBlocks(uint32_t* state, const uint8_t* data, size_t blocks) {
    choose(false);
    blocksImpl.load(std::memory_order_relaxed)(state, data, blocks);
}

void resolveInPlace(uint32_t* state, uint8_t* block) {
    choose(false);
    inPlaceImpl.load(std::memory_order_relaxed)(state, block);
}

}  // namespace

void sha1Init(Sha1Context* context) {
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    context->bitCount = 0;
}

void sha1Update(Sha1Context* context, uint8_t* data, size_t length, bool preserveInput) {
    size_t index = size_t(context->bitCount >> 3) & 63;
    context->bitCount += uint64_t(length) << 3;
    size_t done = 0;
    if (index + length >= 64) {
        // The context's own block: what the compression leaves in it is
        // overwritten before it is compressed again, so it never matters.
        done = 64 - index;
        std::memcpy(context->block + index, data, done);
        blocksImpl.load(std::memory_order_relaxed)(context->state, context->block, 1);
        size_t blocks = (length - done) / 64;
        if (preserveInput) {
            if (blocks > 0) blocksImpl.load(std::memory_order_relaxed)(context->state, data + done, blocks);
            done += blocks * 64;
        } else {
            InPlaceFn inPlace = inPlaceImpl.load(std::memory_order_relaxed);
            for (; blocks > 0; blocks--, done += 64) inPlace(context->state, data + done);
        }
        index = 0;
    }
    if (length > done) std::memcpy(context->block + index, data + done, length - done);
}

void sha1Update(Sha1Context* context, const uint8_t* data, size_t length) {
    sha1Update(context, const_cast<uint8_t*>(data), length, true);
}

void sha1Final(Sha1Context* context, uint32_t digest[5]) {
    static const uint8_t padding[64] = {0x80};
    uint8_t count[8];
    for (int i = 0; i < 8; i++) count[i] = uint8_t(context->bitCount >> (56 - 8 * i));
    // 0x80 and then zeros up to 56 bytes into a block: the same bytes as
    // feeding them one at a time.
    size_t index = size_t(context->bitCount >> 3) & 63;
    sha1Update(context, padding, (index < 56 ? 56 : 120) - index);
    sha1Update(context, count, 8);
    for (int i = 0; i < 5; i++) digest[i] = context->state[i];
    secureWipe(context, sizeof *context);
    secureWipe(count, sizeof count);
}

void sha1ForceGeneric(bool generic) { choose(generic); }

bool sha1Accelerated() {
    if (blocksImpl.load(std::memory_order_relaxed) == resolveBlocks) choose(false);
    return blocksImpl.load(std::memory_order_relaxed) == sha1ShaNiBlocks;
}
