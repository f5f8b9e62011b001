// AES-128 CBC decryption: key setup for the equivalent inverse cipher, the
// table path (16 lookups in four 1 KiB tables per inner round, InvShiftRows
// folded into the choice of columns) and the choice of AES-NI at run time.
#include "crypt/aes.h"

#include <atomic>
#include <cstring>

#include "crypt/aes_ni.h"
#include "crypt/aes_tables.h"
#include "crypt/secure_wipe.h"

namespace {

inline uint32_t byteOf(uint32_t v, int n) { return (v >> (8 * n)) & 0xFF; }

// One block's four columns.
struct State {
    uint32_t c0, c1, c2, c3;
};

inline State loadState(const uint8_t* p) {
    return {aesLoadColumn(p), aesLoadColumn(p + 4), aesLoadColumn(p + 8), aesLoadColumn(p + 12)};
}

inline State addKey(State s, const uint8_t* k) {
    return {s.c0 ^ aesLoadColumn(k), s.c1 ^ aesLoadColumn(k + 4), s.c2 ^ aesLoadColumn(k + 8),
            s.c3 ^ aesLoadColumn(k + 12)};
}

// An inner round: column j takes row n from column j - n (InvShiftRows).
inline State innerRound(const State& s, const uint8_t* k) {
    const uint32_t(*td)[256] = aesDecryptTables;
    return {td[0][byteOf(s.c0, 0)] ^ td[1][byteOf(s.c3, 1)] ^ td[2][byteOf(s.c2, 2)] ^ td[3][byteOf(s.c1, 3)] ^
                aesLoadColumn(k),
            td[0][byteOf(s.c1, 0)] ^ td[1][byteOf(s.c0, 1)] ^ td[2][byteOf(s.c3, 2)] ^ td[3][byteOf(s.c2, 3)] ^
                aesLoadColumn(k + 4),
            td[0][byteOf(s.c2, 0)] ^ td[1][byteOf(s.c1, 1)] ^ td[2][byteOf(s.c0, 2)] ^ td[3][byteOf(s.c3, 3)] ^
                aesLoadColumn(k + 8),
            td[0][byteOf(s.c3, 0)] ^ td[1][byteOf(s.c2, 1)] ^ td[2][byteOf(s.c1, 2)] ^ td[3][byteOf(s.c0, 3)] ^
                aesLoadColumn(k + 12)};
}

// The last round: InvSubBytes and InvShiftRows, then round key 0.
inline uint32_t lastColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint8_t* inv = aesInvSbox;
    return inv[byteOf(a, 0)] | inv[byteOf(b, 1)] << 8 | inv[byteOf(c, 2)] << 16 | uint32_t(inv[byteOf(d, 3)]) << 24;
}

inline State lastRound(const State& s, const uint8_t* k) {
    return addKey({lastColumn(s.c0, s.c3, s.c2, s.c1), lastColumn(s.c1, s.c0, s.c3, s.c2),
                   lastColumn(s.c2, s.c1, s.c0, s.c3), lastColumn(s.c3, s.c2, s.c1, s.c0)},
                  k);
}

// The plain block xor the previous cipher block goes over the cipher block,
// which was read first: in place is safe.
inline void storeXor(uint8_t* p, const State& s, const State& v) {
    aesStoreColumn(p, s.c0 ^ v.c0);
    aesStoreColumn(p + 4, s.c1 ^ v.c1);
    aesStoreColumn(p + 8, s.c2 ^ v.c2);
    aesStoreColumn(p + 12, s.c3 ^ v.c3);
}

// Decrypts blocks in place. Blocks of CBC decryption do not depend on each
// other: on x86-64, with registers to spare, two go through the rounds side
// by side to keep the processor busy; 32-bit x86 would only spill.
void decryptTables(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    State previous = loadState(chainingValue);
#if defined(__x86_64__)
    for (; blocks >= 2; blocks -= 2, data += 32) {
        const State c0 = loadState(data), c1 = loadState(data + 16);
        State s0 = addKey(c0, roundKeys[10]), s1 = addKey(c1, roundKeys[10]);
#pragma GCC unroll 9
        for (int r = 9; r >= 1; r--) {
            s0 = innerRound(s0, roundKeys[r]);
            s1 = innerRound(s1, roundKeys[r]);
        }
        storeXor(data, lastRound(s0, roundKeys[0]), previous);
        storeXor(data + 16, lastRound(s1, roundKeys[0]), c0);
        previous = c1;
    }
#endif
    for (; blocks > 0; blocks--, data += 16) {
        const State c = loadState(data);
        State s = addKey(c, roundKeys[10]);
        for (int r = 9; r >= 1; r--) s = innerRound(s, roundKeys[r]);
        storeXor(data, lastRound(s, roundKeys[0]), previous);
        previous = c;
    }
    aesStoreColumn(chainingValue, previous.c0);
    aesStoreColumn(chainingValue + 4, previous.c1);
    aesStoreColumn(chainingValue + 8, previous.c2);
    aesStoreColumn(chainingValue + 12, previous.c3);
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
            aesStoreColumn(column, aesKeyTables[0][column[0]] ^ aesKeyTables[1][column[1]] ^
                                       aesKeyTables[2][column[2]] ^ aesKeyTables[3][column[3]]);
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
