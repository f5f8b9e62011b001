// AES-128 decryption in CBC mode.
#pragma once
#include <cstddef>
#include <cstdint>

struct AesContext;

// Decrypts size bytes (a multiple of 16) in place, continuing the chain of
// the context.
void aesDecryptCbc(AesContext* context, uint8_t* data, size_t size);
