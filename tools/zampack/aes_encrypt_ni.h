// AES-128 CBC encryption on the x86 AES instructions (the builder's fast
// path). Whether the processor has them: aesNiSupported (crypt/aes_ni.h).
#pragma once
#include <cstddef>
#include <cstdint>

// Encrypts blocks 16-byte blocks in place with the plain round keys, reading
// and updating the chaining value. Only when aesNiSupported() is true.
void aesNiEncryptCbc(const uint8_t roundKeys[11][16], uint8_t chainingValue[16], uint8_t* data, size_t blocks);
