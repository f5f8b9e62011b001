// AES tables built from log and antilog tables of GF(2^8) with generator 3
// over 0x11B, and the AES-128 key expansion.
#include "crypt/aes_tables.h"

#include <cstring>

#include "platform/secure_wipe.h"

// Filled at run time by initAesTables, not by static data; aesSbox[0] stays 0 until every other
// table is complete, and it is the flag that initAesTables checks.
uint8_t aesSbox[256];
uint8_t aesInvSbox[256];
uint8_t aesRoundConstants[30];
uint32_t aesDecryptTables[4][256];
uint32_t aesKeyTables[4][256];

namespace {

// 255 entries are enough because 3^255 is 1 again, so the powers repeat after index 254.
uint8_t antilog[255];  // 3^i
uint8_t logarithm[256];  // i for 3^i; entry 0 unused

// Multiplication by x modulo 0x11B: 0x80 shifts out of the byte to 0x00, then 0x1B is added,
// giving 0x1B.
inline uint8_t times2(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

inline uint8_t rol8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// The mask keeps the right shift at 0 when n is 0 (row 0), so the shift is never by 32.
inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

// The column (0x0E, 0x09, 0x0D, 0x0B) x: InvMixColumns of x in row 0.
uint32_t invMixColumn0(uint8_t x) {
    return uint32_t(aesMultiply(0x0E, x)) | uint32_t(aesMultiply(0x09, x)) << 8 |
           uint32_t(aesMultiply(0x0D, x)) << 16 | uint32_t(aesMultiply(0x0B, x)) << 24;
}

}  // namespace

uint8_t aesMultiply(uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    // The log sum can reach 508; modulo 255 brings it back into the antilog range.
    return antilog[(logarithm[a] + logarithm[b]) % 255];
}

void initAesTables() {
    if (aesSbox[0] != 0) return;
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
        antilog[i] = x;
        logarithm[x] = uint8_t(i);
        x ^= times2(x);  // times 3
    }
    for (int b = 255; b >= 0; b--) {  // entry 0 last: it marks the tables built
        // The inverse is 3^(255 - log b); for b = 1 the index is 255 % 255 = 0, giving 1. Zero
        // maps to zero.
        uint8_t inverse = b == 0 ? 0 : antilog[(255 - logarithm[b]) % 255];
        // The affine step of the S-box; b = 0 gives 0x63, so aesInvSbox[0x63] becomes 0.
        uint8_t s = uint8_t(inverse ^ rol8(inverse, 1) ^ rol8(inverse, 2) ^ rol8(inverse, 3) ^ rol8(inverse, 4) ^ 0x63);
        aesInvSbox[s] = uint8_t(b);
        if (b != 0) aesSbox[b] = s;
    }
    uint8_t r = 1;
    // Runs 0x01, 0x02 and so on up to 0x80, then 0x1B and 0x36.
    for (int i = 0; i < 30; i++, r = times2(r)) aesRoundConstants[i] = r;
    for (int b = 0; b < 256; b++) {
        uint32_t decrypt = invMixColumn0(aesInvSbox[b]);
        uint32_t key = invMixColumn0(uint8_t(b));
        for (int row = 0; row < 4; row++) {
            // Rotating by one byte per row moves the column to row r's position.
            aesDecryptTables[row][b] = rol32(decrypt, 8 * row);
            aesKeyTables[row][b] = rol32(key, 8 * row);
        }
    }
    aesSbox[0] = 0x63;
}

void aesExpandKey(const uint8_t key[16], uint8_t roundKeys[11][16]) {
    initAesTables();
    std::memcpy(roundKeys[0], key, 16);
    uint8_t t[4];
    for (int i = 4; i < 44; i++) {
        const uint8_t* previous = &roundKeys[(i - 1) / 4][4 * ((i - 1) % 4)];
        const uint8_t* back4 = &roundKeys[(i - 4) / 4][4 * (i % 4)];
        uint8_t* word = &roundKeys[i / 4][4 * (i % 4)];
        // Every fourth word takes RotWord, SubWord and the round constant of its round key; i = 4
        // uses 0x01.
        if (i % 4 == 0) {
            t[0] = uint8_t(aesSbox[previous[1]] ^ aesRoundConstants[i / 4 - 1]);
            t[1] = aesSbox[previous[2]];
            t[2] = aesSbox[previous[3]];
            t[3] = aesSbox[previous[0]];
        } else {
            std::memcpy(t, previous, 4);
        }
        for (int k = 0; k < 4; k++) word[k] = uint8_t(back4[k] ^ t[k]);
    }
    secureWipe(t, sizeof t);
}
