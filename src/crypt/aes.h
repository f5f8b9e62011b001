// AES-128 decryption in CBC mode. The context holds the decryption round keys
// (equivalent inverse cipher: round keys 1 to 9 passed through
// InvMixColumns) and the chaining value, which carries over from one call to
// the next so that a stream can be decrypted piece by piece. Decryption runs
// on AES-NI where the processor has it (checked once at run time) and on
// table code otherwise, with the same results. A context is wiped when it is
// destroyed and by aesWipe.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kAesDecrypt = 1;

struct AesContext {
    int32_t direction = 0;           // kAesDecrypt once keyed; 0: no key
    uint8_t chainingValue[16] = {};  // the vector at first, then the last cipher block
    uint8_t roundKeys[11][16] = {};  // decryption round keys 0 to 10
    uint8_t derivedKey[16] = {};     // key and vector as handed to aesInit
    uint8_t derivedIv[16] = {};

    AesContext() = default;
    AesContext(const AesContext&) = delete;
    AesContext& operator=(const AesContext&) = delete;
    ~AesContext();
};

// Builds the process-wide tables (aes_tables.h) when the S-box is still
// empty; owners of a context call it when they are constructed.
void initAesTables();

// Keys the context for decryption with key and initialisation vector.
void aesInit(AesContext* context, const uint8_t key[16], const uint8_t iv[16]);

// Decrypts size / 16 whole blocks in place and returns their bytes; a tail
// shorter than a block is left untouched. Returns 0 and leaves the data when
// the context has no key or data is null.
size_t aesDecryptCbc(AesContext* context, uint8_t* data, size_t size);

// Overwrites the whole context with zeros: it has no key afterwards.
void aesWipe(AesContext* context);

// Test and benchmark switch: true makes decryption use only the table code;
// false lets it pick the fastest path for this processor again.
void aesForceGeneric(bool generic);
// True when AES-NI is used unless forced off.
bool aesAccelerated();
