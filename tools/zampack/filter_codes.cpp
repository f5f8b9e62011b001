#include "filter_codes.h"

#include <utility>

#include "crypt/crc32.h"

namespace lzenc {

namespace {

struct FilterSignature {
    int number;
    uint32_t length;
    uint32_t crc;
};

constexpr FilterSignature signatures[] = {
    {StdFilterE8, 53, 0xAD576887u},    {StdFilterE8E9, 57, 0x3CD7E57Eu},
    {StdFilterItanium, 120, 0x3769893Fu}, {StdFilterDelta, 29, 0x0E06077Du},
    {StdFilterRgb, 149, 0x1C2C5DC8u},  {StdFilterAudio, 216, 0xBC85E701u},
    {StdFilterCase, 40, 0x46B9C560u},
};

constexpr int FreeBytes = 6;  // bytes 1..6 are solved for; the rest stay 0
constexpr int FreeBits = FreeBytes * 8;

uint32_t codeCrc(const std::vector<uint8_t>& code) {
    return ~crc32Update(0xFFFFFFFFu, code.data(), code.size());
}

// Byte 0 is the XOR of all others (the decoder's check byte), so it follows
// from the free bytes and the check always holds.
void fillCode(std::vector<uint8_t>& code, uint64_t freeBits) {
    uint8_t check = 0;
    for (int i = 0; i < FreeBytes; i++) {
        code[size_t(1 + i)] = uint8_t(freeBits >> (8 * i));
        check ^= code[size_t(1 + i)];
    }
    code[0] = check;
}

}  // namespace

bool standardFilterCode(int number, std::vector<uint8_t>& code) {
    const FilterSignature* sig = nullptr;
    for (const FilterSignature& s : signatures)
        if (s.number == number) sig = &s;
    if (sig == nullptr) return false;

    // The CRC of the code is affine in its bits over GF(2):
    // crc(x) = crc(0) ^ sum of x_i * (crc(e_i) ^ crc(0)). Solve crc(x) = target
    // for the 48 free bits by Gaussian elimination on 32 equations.
    code.assign(sig->length, 0);
    fillCode(code, 0);
    const uint32_t base = codeCrc(code);
    uint32_t column[FreeBits];
    for (int i = 0; i < FreeBits; i++) {
        fillCode(code, uint64_t(1) << i);
        column[i] = codeCrc(code) ^ base;
    }
    // Rows: one per CRC bit; each row holds the coefficients of the free bits
    // (bit i of the row = bit r of column[i]) and the right-hand side.
    uint64_t row[32];
    uint32_t rhs = sig->crc ^ base;
    uint32_t rhsBits[32];
    for (int r = 0; r < 32; r++) {
        row[r] = 0;
        for (int i = 0; i < FreeBits; i++)
            if ((column[i] >> r) & 1) row[r] |= uint64_t(1) << i;
        rhsBits[r] = (rhs >> r) & 1;
    }
    int pivotOf[32];
    int rank = 0;
    for (int bit = 0; bit < FreeBits && rank < 32; bit++) {
        int sel = -1;
        for (int r = rank; r < 32; r++)
            if ((row[r] >> bit) & 1) {
                sel = r;
                break;
            }
        if (sel < 0) continue;
        std::swap(row[rank], row[sel]);
        std::swap(rhsBits[rank], rhsBits[sel]);
        for (int r = 0; r < 32; r++)
            if (r != rank && ((row[r] >> bit) & 1)) {
                row[r] ^= row[rank];
                rhsBits[r] ^= rhsBits[rank];
            }
        pivotOf[rank] = bit;
        rank++;
    }
    for (int r = rank; r < 32; r++)
        if (rhsBits[r]) return false;  // no solution with these free bits
    uint64_t solution = 0;
    for (int r = 0; r < rank; r++)
        if (rhsBits[r]) solution |= uint64_t(1) << pivotOf[r];
    fillCode(code, solution);
    return codeCrc(code) == sig->crc;
}

}  // namespace lzenc
