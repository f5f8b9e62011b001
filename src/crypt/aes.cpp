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

// Decrypts blocks in place, columns kept in registers; the chaining value
// travels as four columns.
void decryptTables(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    const uint32_t(*td)[256] = aesDecryptTables;
    uint32_t v0 = aesLoadColumn(chainingValue), v1 = aesLoadColumn(chainingValue + 4);
    uint32_t v2 = aesLoadColumn(chainingValue + 8), v3 = aesLoadColumn(chainingValue + 12);
    for (; blocks > 0; blocks--, data += 16) {
        const uint32_t c0 = aesLoadColumn(data), c1 = aesLoadColumn(data + 4);
        const uint32_t c2 = aesLoadColumn(data + 8), c3 = aesLoadColumn(data + 12);
        const uint8_t* k = roundKeys[10];
        uint32_t s0 = c0 ^ aesLoadColumn(k), s1 = c1 ^ aesLoadColumn(k + 4);
        uint32_t s2 = c2 ^ aesLoadColumn(k + 8), s3 = c3 ^ aesLoadColumn(k + 12);
        for (int r = 9; r >= 1; r--) {
            k = roundKeys[r];
            // Column j takes row n from column j - n.
            uint32_t t0 = td[0][byteOf(s0, 0)] ^ td[1][byteOf(s3, 1)] ^ td[2][byteOf(s2, 2)] ^ td[3][byteOf(s1, 3)] ^
                          aesLoadColumn(k);
            uint32_t t1 = td[0][byteOf(s1, 0)] ^ td[1][byteOf(s0, 1)] ^ td[2][byteOf(s3, 2)] ^ td[3][byteOf(s2, 3)] ^
                          aesLoadColumn(k + 4);
            uint32_t t2 = td[0][byteOf(s2, 0)] ^ td[1][byteOf(s1, 1)] ^ td[2][byteOf(s0, 2)] ^ td[3][byteOf(s3, 3)] ^
                          aesLoadColumn(k + 8);
            uint32_t t3 = td[0][byteOf(s3, 0)] ^ td[1][byteOf(s2, 1)] ^ td[2][byteOf(s1, 2)] ^ td[3][byteOf(s0, 3)] ^
                          aesLoadColumn(k + 12);
            s0 = t0;
            s1 = t1;
            s2 = t2;
            s3 = t3;
        }
        const uint8_t* inv = aesInvSbox;
        k = roundKeys[0];
        uint32_t p0 = (inv[byteOf(s0, 0)] | inv[byteOf(s3, 1)] << 8 | inv[byteOf(s2, 2)] << 16 |
                       uint32_t(inv[byteOf(s1, 3)]) << 24) ^ aesLoadColumn(k);
        uint32_t p1 = (inv[byteOf(s1, 0)] | inv[byteOf(s0, 1)] << 8 | inv[byteOf(s3, 2)] << 16 |
                       uint32_t(inv[byteOf(s2, 3)]) << 24) ^ aesLoadColumn(k + 4);
        uint32_t p2 = (inv[byteOf(s2, 0)] | inv[byteOf(s1, 1)] << 8 | inv[byteOf(s0, 2)] << 16 |
                       uint32_t(inv[byteOf(s3, 3)]) << 24) ^ aesLoadColumn(k + 8);
        uint32_t p3 = (inv[byteOf(s3, 0)] | inv[byteOf(s2, 1)] << 8 | inv[byteOf(s1, 2)] << 16 |
                       uint32_t(inv[byteOf(s0, 3)]) << 24) ^ aesLoadColumn(k + 12);
        // The cipher block was read before the output is written: in place is safe.
        aesStoreColumn(data, p0 ^ v0);
        aesStoreColumn(data + 4, p1 ^ v1);
        aesStoreColumn(data + 8, p2 ^ v2);
        aesStoreColumn(data + 12, p3 ^ v3);
        v0 = c0;
        v1 = c1;
        v2 = c2;
        v3 = c3;
    }
    aesStoreColumn(chainingValue, v0);
    aesStoreColumn(chainingValue + 4, v1);
    aesStoreColumn(chainingValue + 8, v2);
    aesStoreColumn(chainingValue + 12, v3);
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
