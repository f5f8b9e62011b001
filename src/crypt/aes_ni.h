// AES-128 CBC decryption on the x86 AES instructions. Round keys are those
// of an AesContext: keys 1 to 9 already passed through InvMixColumns.
#pragma once
#include <cstddef>
#include <cstdint>

// True when this processor has AES-NI (and SSE2). Always false on other
// architectures.
bool aesNiSupported();

// Decrypts blocks 16-byte blocks in place in CBC mode, reading and updating
// the chaining value. Only to be called when aesNiSupported() is true.
void aesNiDecryptCbc(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks);
