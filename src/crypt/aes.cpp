// AES-128 CBC decryption: key setup for the equivalent inverse cipher, the
// table path (16 lookups in four 1 KiB tables per inner round, InvShiftRows
// folded into the choice of columns) and the choice of AES-NI at run time.
#include "crypt/aes.h"

#include <atomic>
#include <cstring>

#include "crypt/aes_ni.h"
#include "crypt/aes_tables.h"
#include "platform/secure_wipe.h"

namespace {

// An inner round: column j takes row n from column j - n (InvShiftRows).
inline uint32_t innerColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t* key) {
    const uint32_t(*td)[256] = aesDecryptTables;
    return td[0][aesByte(a, 0)] ^ td[1][aesByte(b, 1)] ^ td[2][aesByte(c, 2)] ^ td[3][aesByte(d, 3)] ^ loadLe32(key);
}

inline AesState innerRound(const AesState& s, const uint8_t* k) {
    return {innerColumn(s.c0, s.c3, s.c2, s.c1, k), innerColumn(s.c1, s.c0, s.c3, s.c2, k + 4),
            innerColumn(s.c2, s.c1, s.c0, s.c3, k + 8), innerColumn(s.c3, s.c2, s.c1, s.c0, k + 12)};
}

// The last round: InvSubBytes and InvShiftRows, then round key 0.
inline uint32_t lastColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint8_t* inv = aesInvSbox;
    return inv[aesByte(a, 0)] | inv[aesByte(b, 1)] << 8 | inv[aesByte(c, 2)] << 16 | uint32_t(inv[aesByte(d, 3)]) << 24;
}

inline AesState lastRound(const AesState& s, const uint8_t* k) {
    return aesAddRoundKey({lastColumn(s.c0, s.c3, s.c2, s.c1), lastColumn(s.c1, s.c0, s.c3, s.c2),
                           lastColumn(s.c2, s.c1, s.c0, s.c3), lastColumn(s.c3, s.c2, s.c1, s.c0)},
                          k);
}

// Decrypts blocks in place; each plain block goes over its cipher block,
// which was read first. Blocks of CBC decryption do not depend on each other:
// on x86-64, with registers to spare, two go through the rounds side by side
// to keep the processor busy; 32-bit x86 would only spill.
void decryptTables(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    AesState previous = aesLoadState(chainingValue);
#if defined(__x86_64__)
    for (; blocks >= 2; blocks -= 2, data += 32) {
        const AesState c0 = aesLoadState(data), c1 = aesLoadState(data + 16);
        AesState s0 = aesAddRoundKey(c0, roundKeys[10]), s1 = aesAddRoundKey(c1, roundKeys[10]);
#pragma GCC unroll 9
        for (int r = 9; r >= 1; r--) {
            s0 = innerRound(s0, roundKeys[r]);
            s1 = innerRound(s1, roundKeys[r]);
        }
        aesStoreState(data, aesXor(lastRound(s0, roundKeys[0]), previous));
        aesStoreState(data + 16, aesXor(lastRound(s1, roundKeys[0]), c0));
        previous = c1;
    }
#endif
    for (; blocks > 0; blocks--, data += 16) {
        const AesState c = aesLoadState(data);
        AesState s = aesAddRoundKey(c, roundKeys[10]);
        for (int r = 9; r >= 1; r--) s = innerRound(s, roundKeys[r]);
        aesStoreState(data, aesXor(lastRound(s, roundKeys[0]), previous));
        previous = c;
    }
    aesStoreState(chainingValue, previous);
}

using DecryptFn = void (*)(const uint8_t (*)[16], uint8_t*, uint8_t*, size_t);

void resolveDecrypt(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks);

// Starts at the resolver, which asks the processor once and puts the chosen
// path here. Constant-initialised, so no start-up code runs.
std::atomic<DecryptFn> decryptImpl{resolveDecrypt};

DecryptFn choose(bool generic) {
    DecryptFn chosen = !generic && aesNiSupported() ? aesNiDecryptCbc : decryptTables;
    decryptImpl.store(chosen, std::memory_order_relaxed);
    return chosen;
}

void resolveDecrypt(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    choose(false)(roundKeys, chainingValue, data, blocks);
}

}  // namespace

AesContext::~AesContext() { aesWipe(this); }

void aesInit(AesContext* context, const uint8_t key[16], const uint8_t iv[16]) {
    initAesTables();
    context->direction = kAesDecrypt;
    std::memcpy(context->derivedKey, key, 16);
    std::memcpy(context->derivedIv, iv, 16);
    std::memcpy(context->chainingValue, iv, 16);
    aesExpandKey(key, context->roundKeys);
    for (int r = 1; r <= 9; r++) {
        uint8_t* column = context->roundKeys[r];
        for (int c = 0; c < 4; c++, column += 4)
            storeLe32(column, aesKeyTables[0][column[0]] ^ aesKeyTables[1][column[1]] ^ aesKeyTables[2][column[2]] ^
                                  aesKeyTables[3][column[3]]);
    }
}

size_t aesDecryptCbc(AesContext* context, uint8_t* data, size_t size) {
    if (context->direction != kAesDecrypt || data == nullptr) return 0;
    size_t blocks = size / 16;
    if (blocks > 0)
        decryptImpl.load(std::memory_order_relaxed)(context->roundKeys, context->chainingValue, data, blocks);
    return blocks * 16;
}

void aesWipe(AesContext* context) {
    secureWipe(&context->direction, sizeof context->direction);
    secureWipe(context->chainingValue, sizeof context->chainingValue);
    secureWipe(context->roundKeys, sizeof context->roundKeys);
    secureWipe(context->derivedKey, sizeof context->derivedKey);
    secureWipe(context->derivedIv, sizeof context->derivedIv);
}

void aesForceGeneric(bool generic) { choose(generic); }

bool aesAccelerated() {
    DecryptFn current = decryptImpl.load(std::memory_order_relaxed);
    if (current == resolveDecrypt) current = choose(false);
    return current == aesNiDecryptCbc;
}
