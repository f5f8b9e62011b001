// SHA-1 block function on the x86 SHA extensions (with SSSE3 and SSE4.1).
// sha1.cpp decides at run time whether to call it; results equal the
// portable block function's, including the bytes an in-place block keeps.
#pragma once
#include <cstddef>
#include <cstdint>

// True when this processor has the SHA extensions, SSSE3 and SSE4.1. Always
// false on other architectures.
bool sha1ShaNiSupported();

// Compresses blocks whole 64-byte blocks from data into state; data is only
// read. Only to be called when sha1ShaNiSupported() is true.
void sha1ShaNiBlocks(uint32_t state[5], const uint8_t* data, size_t blocks);

// Compresses one block and leaves the last 16 message schedule words in it,
// each least significant byte first. Only when sha1ShaNiSupported() is true.
void sha1ShaNiBlockInPlace(uint32_t state[5], uint8_t block[64]);
