// Carry-less multiplication path of the CRC-32 (x86 with PCLMULQDQ and
// SSE4.1). crc32.cpp decides at run time whether to call it.
#pragma once
#include <cstddef>
#include <cstdint>

// Folding constants. Each is (x^e mod P) for the named exponent e, written
// bit-reflected in 32 bits and shifted left by one: a 33-bit value whose bit j
// stands for x^(32-j), so that a carry-less product with a reflected 64-bit
// half lands where the next block's bits are.
constexpr uint64_t kCrc32Fold64Lo = 0x154442BD4u;  // e = 512 + 32: low half, 64 bytes on
constexpr uint64_t kCrc32Fold64Hi = 0x1C6E41596u;  // e = 512 - 32: high half, 64 bytes on
constexpr uint64_t kCrc32Fold16Lo = 0x1751997D0u;  // e = 128 + 32: low half, 16 bytes on
constexpr uint64_t kCrc32Fold16Hi = 0x0CCAA009Eu;  // e = 128 - 32: high half, 16 bytes on
constexpr uint64_t kCrc32Reduce64 = 0x163CD6124u;  // e = 64: 96 bits down to 64
// 128 bits down to 96 uses kCrc32Fold16Hi (e = 96).

// Barrett reduction of 64 bits to the 32-bit remainder: floor(x^64 / P) and
// P itself, both bit-reflected in 33 bits.
constexpr uint64_t kCrc32BarrettMu = 0x1F7011641u;
constexpr uint64_t kCrc32Poly33 = 0x1DB710641u;

// Smallest input worth the folding setup (four 16-byte lanes).
constexpr size_t kCrc32ClmulMinSize = 64;

// True when this processor has PCLMULQDQ and SSE4.1. Always false on other
// architectures.
bool crc32ClmulSupported();

// Advances crc over size bytes; size is a multiple of 16 and at least
// kCrc32ClmulMinSize. Only to be called when crc32ClmulSupported() is true.
uint32_t crc32ClmulBlocks(uint32_t crc, const uint8_t* data, size_t size);
