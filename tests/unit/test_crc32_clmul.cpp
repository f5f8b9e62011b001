// The folding constants of the carry-less CRC-32 path, recomputed here with
// plain polynomial arithmetic over GF(2) so that none of them is taken on trust.
#include <gtest/gtest.h>

#include <cstdint>

#include "crypt/crc32_clmul.h"

namespace {

// The CRC-32 polynomial in normal (unreflected) form, x^32 included.
const uint64_t kPoly = 0x104C11DB7u;

// x^e mod P, normal form, degree below 32.
uint64_t xPowerModP(unsigned e) {
    uint64_t r = 1;
    for (unsigned i = 0; i < e; i++) {
        r <<= 1;
        if (r & (uint64_t(1) << 32)) r ^= kPoly;
    }
    return r;
}

// floor(x^64 / P), normal form (degree 32).
uint64_t x64DivP() {
    // The dividend x^64 does not fit in 64 bits: track the remainder's top
    // 33 bits while bringing down zero bits.
    uint64_t rem = uint64_t(1) << 32;  // x^64 with the low 32 zeros not yet brought down
    uint64_t quotient = 0;
    for (int bit = 32; bit >= 0; bit--) {
        // rem is the partial remainder aligned so that bit 32 is the current top term.
        quotient <<= 1;
        if (rem & (uint64_t(1) << 32)) {
            rem ^= kPoly;
            quotient |= 1;
        }
        rem <<= 1;
    }
    return quotient;
}

uint64_t reflect(uint64_t value, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; i++)
        if (value & (uint64_t(1) << i)) r |= uint64_t(1) << (bits - 1 - i);
    return r;
}

// Carry-less product in normal form, for checking the quotient.
void clmul64(uint64_t a, uint64_t b, uint64_t* hi, uint64_t* lo) {
    *hi = 0;
    *lo = 0;
    for (int i = 0; i < 64; i++) {
        if (!(b & (uint64_t(1) << i))) continue;
        *lo ^= a << i;
        if (i) *hi ^= a >> (64 - i);
    }
}

TEST(Crc32Clmul, FoldingConstantsAreReflectedPowersOfXModP) {
    struct Case {
        const char* name;
        uint64_t value;
        unsigned exponent;
    } cases[] = {
        {"kCrc32Fold64Lo", kCrc32Fold64Lo, 512 + 32},
        {"kCrc32Fold64Hi", kCrc32Fold64Hi, 512 - 32},
        {"kCrc32Fold16Lo", kCrc32Fold16Lo, 128 + 32},
        {"kCrc32Fold16Hi", kCrc32Fold16Hi, 128 - 32},
        {"kCrc32Reduce64", kCrc32Reduce64, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, reflect(xPowerModP(c.exponent), 32) << 1) << c.name;
}

TEST(Crc32Clmul, BarrettConstantsAreTheQuotientAndThePolynomial) {
    const uint64_t mu = x64DivP();
    // mu * P = x^64 + (something of degree below 32): the quotient is exact.
    uint64_t hi = 0, lo = 0;
    clmul64(mu, kPoly, &hi, &lo);
    EXPECT_EQ(hi, 1u);
    EXPECT_EQ(lo >> 32, 0u);
    EXPECT_EQ(kCrc32BarrettMu, reflect(mu, 33));
    EXPECT_EQ(kCrc32Poly33, reflect(kPoly, 33));
    // The same polynomial as the table path's 0xEDB88320.
    EXPECT_EQ(kCrc32Poly33 >> 1, 0xEDB88320u);
}

}  // namespace
