// AES-128 CBC encryption for the archive builder: the counterpart of the
// module's decryptor (crypt/aes.h). Whole 16-byte blocks are encrypted in
// place; the chaining value carries over from call to call, so data may be
// fed in pieces. Runs on AES-NI where the processor has it (checked once at
// run time) and on table code otherwise, with the same results. The
// encryptor is wiped when it is destroyed and by aesEncryptWipe.
#pragma once
#include <cstddef>
#include <cstdint>

struct AesEncryptor {
    bool keyed = false;
    uint8_t chainingValue[16] = {};  // the vector at first, then the last cipher block
    uint8_t roundKeys[11][16] = {};  // the key schedule, round keys 0 to 10

    AesEncryptor() = default;
    AesEncryptor(const AesEncryptor&) = delete;
    AesEncryptor& operator=(const AesEncryptor&) = delete;
    ~AesEncryptor();
};

void aesEncryptInit(AesEncryptor* encryptor, const uint8_t key[16], const uint8_t iv[16]);

// Encrypts size / 16 whole blocks in place and returns their bytes; a tail
// shorter than a block is left as it is (pad it first). Returns 0 when the
// encryptor has no key or data is null.
size_t aesEncryptCbc(AesEncryptor* encryptor, uint8_t* data, size_t size);

// Overwrites the encryptor with zeros: it has no key afterwards.
void aesEncryptWipe(AesEncryptor* encryptor);

// Test and benchmark switch: true makes encryption use only the table code;
// false lets it pick the fastest path for this processor again.
void aesEncryptForceGeneric(bool generic);
bool aesEncryptAccelerated();
