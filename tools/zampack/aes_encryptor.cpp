// AES-128 CBC encryption: the table path (four 1 KiB tables of MixColumns
// columns of S-box entries, ShiftRows folded into the choice of columns) and
// the choice of AES-NI at run time.
#include "aes_encryptor.h"

#include <atomic>
#include <cstring>

#include "aes_encrypt_ni.h"
#include "crypt/aes_ni.h"
#include "crypt/aes_tables.h"
#include "crypt/secure_wipe.h"

namespace {

// encryptTables[r][b]: MixColumns of the column holding S(b) in row r.
uint32_t encryptTables[4][256];

inline uint32_t byteOf(uint32_t v, int n) { return (v >> (8 * n)) & 0xFF; }

inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

// Built on the first key set-up; entry 0 is non-zero once built.
void initEncryptTables() {
    if (encryptTables[0][0] != 0) return;
    initAesTables();
    for (int b = 255; b >= 0; b--) {  // entry 0 last: it marks the tables built
        uint8_t s = aesSbox[b];
        uint32_t column = uint32_t(aesMultiply(2, s)) | uint32_t(s) << 8 | uint32_t(s) << 16 |
                          uint32_t(aesMultiply(3, s)) << 24;
        for (int row = 3; row >= 0; row--) encryptTables[row][b] = rol32(column, 8 * row);
    }
}

void encryptTablesPath(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    const uint32_t(*te)[256] = encryptTables;
    const uint8_t* sbox = aesSbox;
    uint32_t v0 = aesLoadColumn(chainingValue), v1 = aesLoadColumn(chainingValue + 4);
    uint32_t v2 = aesLoadColumn(chainingValue + 8), v3 = aesLoadColumn(chainingValue + 12);
    for (; blocks > 0; blocks--, data += 16) {
        const uint8_t* k = roundKeys[0];
        uint32_t s0 = aesLoadColumn(data) ^ v0 ^ aesLoadColumn(k);
        uint32_t s1 = aesLoadColumn(data + 4) ^ v1 ^ aesLoadColumn(k + 4);
        uint32_t s2 = aesLoadColumn(data + 8) ^ v2 ^ aesLoadColumn(k + 8);
        uint32_t s3 = aesLoadColumn(data + 12) ^ v3 ^ aesLoadColumn(k + 12);
        for (int r = 1; r <= 9; r++) {
            k = roundKeys[r];
            // Column j takes row n from column j + n.
            uint32_t t0 = te[0][byteOf(s0, 0)] ^ te[1][byteOf(s1, 1)] ^ te[2][byteOf(s2, 2)] ^ te[3][byteOf(s3, 3)] ^
                          aesLoadColumn(k);
            uint32_t t1 = te[0][byteOf(s1, 0)] ^ te[1][byteOf(s2, 1)] ^ te[2][byteOf(s3, 2)] ^ te[3][byteOf(s0, 3)] ^
                          aesLoadColumn(k + 4);
            uint32_t t2 = te[0][byteOf(s2, 0)] ^ te[1][byteOf(s3, 1)] ^ te[2][byteOf(s0, 2)] ^ te[3][byteOf(s1, 3)] ^
                          aesLoadColumn(k + 8);
            uint32_t t3 = te[0][byteOf(s3, 0)] ^ te[1][byteOf(s0, 1)] ^ te[2][byteOf(s1, 2)] ^ te[3][byteOf(s2, 3)] ^
                          aesLoadColumn(k + 12);
            s0 = t0;
            s1 = t1;
            s2 = t2;
            s3 = t3;
        }
        k = roundKeys[10];
        v0 = (sbox[byteOf(s0, 0)] | sbox[byteOf(s1, 1)] << 8 | sbox[byteOf(s2, 2)] << 16 |
              uint32_t(sbox[byteOf(s3, 3)]) << 24) ^ aesLoadColumn(k);
        v1 = (sbox[byteOf(s1, 0)] | sbox[byteOf(s2, 1)] << 8 | sbox[byteOf(s3, 2)] << 16 |
              uint32_t(sbox[byteOf(s0, 3)]) << 24) ^ aesLoadColumn(k + 4);
        v2 = (sbox[byteOf(s2, 0)] | sbox[byteOf(s3, 1)] << 8 | sbox[byteOf(s0, 2)] << 16 |
              uint32_t(sbox[byteOf(s1, 3)]) << 24) ^ aesLoadColumn(k + 8);
        v3 = (sbox[byteOf(s3, 0)] | sbox[byteOf(s0, 1)] << 8 | sbox[byteOf(s1, 2)] << 16 |
              uint32_t(sbox[byteOf(s2, 3)]) << 24) ^ aesLoadColumn(k + 12);
        aesStoreColumn(data, v0);
        aesStoreColumn(data + 4, v1);
        aesStoreColumn(data + 8, v2);
        aesStoreColumn(data + 12, v3);
    }
    aesStoreColumn(chainingValue, v0);
    aesStoreColumn(chainingValue + 4, v1);
    aesStoreColumn(chainingValue + 8, v2);
    aesStoreColumn(chainingValue + 12, v3);
}

using EncryptFn = void (*)(const uint8_t (*)[16], uint8_t*, uint8_t*, size_t);

void resolveEncrypt(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks);

// Starts at the resolver, which asks the processor once and puts the chosen
// path here.
std::atomic<EncryptFn> encryptImpl{resolveEncrypt};

EncryptFn choose(bool generic) {
    EncryptFn chosen = !generic && aesNiSupported() ? aesNiEncryptCbc : encryptTablesPath;
    encryptImpl.store(chosen, std::memory_order_relaxed);
    return chosen;
}

void resolveEncrypt(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    choose(false)(roundKeys, chainingValue, data, blocks);
}

}  // namespace

AesEncryptor::~AesEncryptor() { aesEncryptWipe(this); }

void aesEncryptInit(AesEncryptor* encryptor, const uint8_t key[16], const uint8_t iv[16]) {
    initEncryptTables();
    aesExpandKey(key, encryptor->roundKeys);
    std::memcpy(encryptor->chainingValue, iv, 16);
    encryptor->keyed = true;
}

size_t aesEncryptCbc(AesEncryptor* encryptor, uint8_t* data, size_t size) {
    if (!encryptor->keyed || data == nullptr) return 0;
    size_t blocks = size / 16;
    if (blocks > 0)
        encryptImpl.load(std::memory_order_relaxed)(encryptor->roundKeys, encryptor->chainingValue, data, blocks);
    return blocks * 16;
}

void aesEncryptWipe(AesEncryptor* encryptor) {
    secureWipe(&encryptor->keyed, sizeof encryptor->keyed);
    secureWipe(encryptor->chainingValue, sizeof encryptor->chainingValue);
    secureWipe(encryptor->roundKeys, sizeof encryptor->roundKeys);
}

void aesEncryptForceGeneric(bool generic) { choose(generic); }

bool aesEncryptAccelerated() {
    EncryptFn current = encryptImpl.load(std::memory_order_relaxed);
    if (current == resolveEncrypt) current = choose(false);
    return current == aesNiEncryptCbc;
}
