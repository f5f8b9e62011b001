// The process-wide AES tables, computed at run time by initAesTables (about
// 10 KiB, never stored in the program), and the AES-128 key schedule. Columns
// of four bytes are packed into 32-bit values with row 0 in the lowest byte,
// so a column read from memory least significant byte first can be used as it
// is. Build the tables before a second thread may use them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"  // initAesTables builds these tables
#include "platform/byte_order.h"

// The S-box; entry 0 is 0x63 once the tables are built.
extern uint8_t aesSbox[256];
extern uint8_t aesInvSbox[256];
// 0x01 and then each the previous times 2 in GF(2^8).
extern uint8_t aesRoundConstants[30];
// aesDecryptTables[r][b]: InvMixColumns of the column holding InvS(b) in row
// r and zeros elsewhere (the inner rounds of the equivalent inverse cipher).
extern uint32_t aesDecryptTables[4][256];
// aesKeyTables[r][b]: the same for b itself, to turn round keys into
// decryption round keys.
extern uint32_t aesKeyTables[4][256];

// The AES-128 key schedule: round key r is words 4r to 4r + 3, each word as
// its four bytes in order. Builds the tables first when needed.
void aesExpandKey(const uint8_t key[16], uint8_t roundKeys[11][16]);

// Product of a and b in GF(2^8) modulo 0x11B, through the log and antilog
// tables (built by initAesTables).
uint8_t aesMultiply(uint8_t a, uint8_t b);

// Byte n (row n) of a packed column.
inline uint32_t aesByte(uint32_t column, int n) { return (column >> (8 * n)) & 0xFF; }

// A block as four packed columns, for the table code of both directions.
struct AesState {
    uint32_t c0, c1, c2, c3;
};

inline AesState aesLoadState(const uint8_t* p) {
    return {loadLe32(p), loadLe32(p + 4), loadLe32(p + 8), loadLe32(p + 12)};
}

inline void aesStoreState(uint8_t* p, const AesState& s) {
    storeLe32(p, s.c0);
    storeLe32(p + 4, s.c1);
    storeLe32(p + 8, s.c2);
    storeLe32(p + 12, s.c3);
}

inline AesState aesXor(const AesState& a, const AesState& b) {
    return {a.c0 ^ b.c0, a.c1 ^ b.c1, a.c2 ^ b.c2, a.c3 ^ b.c3};
}

// Adds the 16 bytes of a round key.
inline AesState aesAddRoundKey(const AesState& s, const uint8_t* key) { return aesXor(s, aesLoadState(key)); }
