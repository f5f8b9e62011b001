// AES-128 CBC encryption: the table path (four 1 KiB tables of MixColumns
// columns of S-box entries, ShiftRows folded into the choice of columns) and
// the choice of AES-NI at run time.
#include "aes_encryptor.h"

#include <atomic>
#include <cstring>

#include "aes_encrypt_ni.h"
#include "crypt/aes_ni.h"
#include "crypt/aes_tables.h"
#include "platform/secure_wipe.h"

namespace {

// encryptTables[r][b]: MixColumns of the column holding S(b) in row r.
uint32_t encryptTables[4][256];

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

// An inner round: column j takes row n from column j + n (ShiftRows).
inline uint32_t innerColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t* key) {
    const uint32_t(*te)[256] = encryptTables;
    return te[0][aesByte(a, 0)] ^ te[1][aesByte(b, 1)] ^ te[2][aesByte(c, 2)] ^ te[3][aesByte(d, 3)] ^ loadLe32(key);
}

// The last round: SubBytes and ShiftRows, then round key 10.
inline uint32_t lastColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint8_t* sbox = aesSbox;
    return sbox[aesByte(a, 0)] | sbox[aesByte(b, 1)] << 8 | sbox[aesByte(c, 2)] << 16 |
           uint32_t(sbox[aesByte(d, 3)]) << 24;
}

void encryptTablesPath(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks) {
    AesState x = aesLoadState(chainingValue);
    for (; blocks > 0; blocks--, data += 16) {
        AesState s = aesAddRoundKey(aesXor(aesLoadState(data), x), roundKeys[0]);
        for (int r = 1; r <= 9; r++) {
            const uint8_t* k = roundKeys[r];
            s = {innerColumn(s.c0, s.c1, s.c2, s.c3, k), innerColumn(s.c1, s.c2, s.c3, s.c0, k + 4),
                 innerColumn(s.c2, s.c3, s.c0, s.c1, k + 8), innerColumn(s.c3, s.c0, s.c1, s.c2, k + 12)};
        }
        x = aesAddRoundKey({lastColumn(s.c0, s.c1, s.c2, s.c3), lastColumn(s.c1, s.c2, s.c3, s.c0),
                            lastColumn(s.c2, s.c3, s.c0, s.c1), lastColumn(s.c3, s.c0, s.c1, s.c2)},
                           roundKeys[10]);
        aesStoreState(data, x);
    }
    aesStoreState(chainingValue, x);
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
