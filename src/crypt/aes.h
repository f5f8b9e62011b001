// AES-128 decryption in CBC mode.
#pragma once
#include <cstddef>
#include <cstdint>

// The state of one decryption: the expanded round keys and the chaining
// value carried from call to call.
struct AesContext {
    uint32_t roundKeys[44];
    uint8_t chain[16];
};

// Decrypts size bytes (a multiple of 16) in place, continuing the chain of
// the context.
void aesDecryptCbc(AesContext* context, uint8_t* data, size_t size);
