// AES-128 decryption: the FIPS-197 key expansion and block vectors, the
// SP 800-38A CBC vectors, the chaining value carried across calls at every
// split, partial blocks and unkeyed contexts, on the table path and on the
// path chosen for this processor (AES-NI where available).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/aes.h"
#include "crypt/aes_tables.h"
#include "test_crypt_support.h"

namespace {

using crypttest::fromHex;
using crypttest::randomBytes;
using crypttest::toHex;

// With a zero IV the first CBC block decrypts to the plain block decryption, because the IV is
// XORed into the first plaintext block and XOR with zero changes nothing. This lets the FIPS-197
// single-block vectors be checked through aesDecryptCbc.
const uint8_t kZeroIv[16] = {};

// The fixture takes aesForceGeneric as its template argument, and KX_PATH_TESTS instantiates the
// TEST_P cases below on it. The plain TEST cases in this file do not go through the fixture.
class Aes : public crypttest::PathTest<aesForceGeneric> {};
KX_PATH_TESTS(Aes);

TEST(AesTables, SboxInverseAndRoundConstants) {
    // The S-box, inverse S-box and round constant tables are read directly below, so they must be
    // built first.
    initAesTables();
    EXPECT_EQ(aesSbox[0x00], 0x63);
    EXPECT_EQ(aesSbox[0x53], 0xED);  // FIPS-197 5.1.1 example
    EXPECT_EQ(aesSbox[0xFF], 0x16);
    // Checking all 256 byte values proves that the inverse table undoes the S-box everywhere,
    // which also makes the S-box a permutation.
    for (int b = 0; b < 256; b++) EXPECT_EQ(aesInvSbox[aesSbox[b]], b);
    const uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    // Each round constant is the previous one doubled in GF(2^8). Doubling 0x80 overflows the byte
    // and is reduced to 0x1B, which is why the sequence breaks from powers of two at index 8.
    for (int i = 0; i < 10; i++) EXPECT_EQ(aesRoundConstants[i], rcon[i]) << i;
    EXPECT_EQ(aesMultiply(0x57, 0x83), 0xC1);  // FIPS-197 4.2
}

TEST(AesTables, KeyExpansionOfFips197AppendixA) {
    const std::vector<uint8_t> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    uint8_t roundKeys[11][16];
    // AES-128 expands into 11 round keys of 16 bytes. Round key 0 is the key itself, as the first
    // check shows.
    aesExpandKey(key.data(), roundKeys);
    EXPECT_EQ(toHex(roundKeys[0], 16), "2b7e151628aed2a6abf7158809cf4f3c");
    EXPECT_EQ(toHex(roundKeys[1], 16), "a0fafe1788542cb123a339392a6c7605");
    EXPECT_EQ(toHex(roundKeys[10], 16), "d014f9a8c9ee2589e13f0cc8b6630ca6");
}

TEST_P(Aes, Fips197BlockVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const Case& c : cases) {
        AesContext context;
        aesInit(&context, fromHex(c.key).data(), kZeroIv);
        std::vector<uint8_t> data = fromHex(c.cipher);
        // The return value is the number of bytes decrypted in place; one whole block gives 16.
        EXPECT_EQ(aesDecryptCbc(&context, data.data(), data.size()), 16u);
        EXPECT_EQ(toHex(data), c.plain) << c.key;
    }
}

const char* const kCbcKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kCbcIv = "000102030405060708090a0b0c0d0e0f";
const char* const kCbcCipher =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
const char* const kCbcPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST_P(Aes, Sp80038aCbcVectorsAtEverySplit) {
    // Every split sums to the 64 bytes of the vector and uses only multiples of 16, so each piece
    // is whole blocks.
    const std::vector<std::vector<size_t>> splits = {{64}, {16, 48}, {48, 16}, {16, 16, 16, 16}, {32, 32}};
    for (const std::vector<size_t>& split : splits) {
        AesContext context;
        aesInit(&context, fromHex(kCbcKey).data(), fromHex(kCbcIv).data());
        std::vector<uint8_t> data = fromHex(kCbcCipher);
        size_t at = 0;
        // Each call returns the bytes it consumed, so adding them to at starts the next piece
        // right after the previous one. The context alone must carry the chaining value between
        // pieces.
        for (size_t piece : split) at += aesDecryptCbc(&context, data.data() + at, piece);
        EXPECT_EQ(at, 64u);
        EXPECT_EQ(toHex(data), kCbcPlain) << split.size() << " pieces";
        // In CBC the chaining value left after decryption is the last ciphertext block, which here
        // is the final 16 bytes of kCbcCipher.
        EXPECT_EQ(toHex(context.chainingValue, 16), "3ff1caa1681fac09120eca307586e1a7");
    }
}

// Long runs cross the several-blocks-at-once loop of the fast path in
// different places; every split must match one call.
TEST_P(Aes, ChainingCarriesAcrossCallsOfAnyLength) {
    const std::vector<uint8_t> key = randomBytes(16, 1), iv = randomBytes(16, 2);
    const std::vector<uint8_t> cipher = randomBytes(16 * 200, 3);
    std::vector<uint8_t> whole = cipher;
    {
        AesContext context;
        aesInit(&context, key.data(), iv.data());
        // The single-call result is the reference that every split below is compared against.
        aesDecryptCbc(&context, whole.data(), whole.size());
    }
    // Each split counts blocks and sums to the 200 blocks of the cipher, for example 7 + 9 + 184 =
    // 200, so odd-sized runs start at different block offsets.
    const std::vector<std::vector<size_t>> splits = {{3, 130, 67}, {1, 1, 1, 197}, {8, 8, 8, 176}, {7, 9, 184}};
    for (const std::vector<size_t>& split : splits) {
        AesContext context;
        aesInit(&context, key.data(), iv.data());
        std::vector<uint8_t> data = cipher;
        size_t at = 0;
        // Multiplying by 16 keeps every piece a whole number of blocks, so each call consumes all
        // it is given.
        for (size_t blocks : split) at += aesDecryptCbc(&context, data.data() + at, 16 * blocks);
        EXPECT_EQ(at, data.size());
        EXPECT_EQ(toHex(data), toHex(whole)) << split[0];
    }
}

TEST_P(Aes, PartialBlockIsLeftAlone) {
    struct Case {
        size_t size, processed;
    } cases[] = {{20, 16}, {15, 0}, {0, 0}, {47, 32}};
    for (const Case& c : cases) {
        AesContext context;
        aesInit(&context, fromHex(kCbcKey).data(), fromHex(kCbcIv).data());
        std::vector<uint8_t> data = fromHex(kCbcCipher);
        data.resize(c.size);
        const std::vector<uint8_t> before = data;
        EXPECT_EQ(aesDecryptCbc(&context, data.data(), data.size()), c.processed) << c.size;
        // The first blocks of the vector decrypt to the first blocks of its plaintext. Each byte
        // is two hex digits, so the prefix length is 2 * processed.
        EXPECT_EQ(toHex(data.data(), c.processed), std::string(kCbcPlain).substr(0, 2 * c.processed));
        // Bytes past the last whole block must be left exactly as they were before the call.
        EXPECT_EQ(toHex(data.data() + c.processed, c.size - c.processed),
                  toHex(before.data() + c.processed, c.size - c.processed));
    }
}

TEST_P(Aes, ContextWithoutKeyDecryptsNothing) {
    std::vector<uint8_t> data = fromHex(kCbcCipher);
    AesContext fresh;
    // A default-constructed context has never been keyed, so it processes nothing.
    EXPECT_EQ(aesDecryptCbc(&fresh, data.data(), data.size()), 0u);
    AesContext wiped;
    aesInit(&wiped, fromHex(kCbcKey).data(), fromHex(kCbcIv).data());
    aesWipe(&wiped);
    EXPECT_EQ(aesDecryptCbc(&wiped, data.data(), data.size()), 0u);
    // Neither unkeyed call may touch the buffer, so it still holds the ciphertext.
    EXPECT_EQ(toHex(data), kCbcCipher);
    AesContext keyed;
    aesInit(&keyed, fromHex(kCbcKey).data(), fromHex(kCbcIv).data());
    // A null buffer returns 0 even when the context is keyed and the length covers a whole block.
    EXPECT_EQ(aesDecryptCbc(&keyed, nullptr, 16), 0u);
}

TEST(AesContextWipe, LeavesOnlyZeros) {
    AesContext context;
    aesInit(&context, fromHex(kCbcKey).data(), fromHex(kCbcIv).data());
    // After aesInit, derivedKey and derivedIv hold the key and IV exactly as they were passed in.
    EXPECT_EQ(toHex(context.derivedKey, 16), kCbcKey);
    EXPECT_EQ(toHex(context.derivedIv, 16), kCbcIv);
    aesWipe(&context);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
    // Every byte of the struct is checked, including any padding. ASSERT stops at the first
    // non-zero byte and reports its index.
    for (size_t i = 0; i < sizeof context; i++) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(AesPaths, TablesAndAcceleratedAgree) {
    if (!aesAccelerated()) GTEST_SKIP() << "no AES-NI on this processor";
    const std::vector<uint8_t> key = randomBytes(16, 11), iv = randomBytes(16, 12);
    // The 5 extra bytes are a trailing partial block that both paths must leave untouched.
    const std::vector<uint8_t> cipher = randomBytes(16 * 1000 + 5, 13);
    std::vector<uint8_t> results[2];
    // results[0] is produced with aesForceGeneric(false), the accelerated path, and results[1]
    // with the table path.
    for (int generic = 0; generic < 2; generic++) {
        aesForceGeneric(generic != 0);
        AesContext context;
        aesInit(&context, key.data(), iv.data());
        results[generic] = cipher;
        aesDecryptCbc(&context, results[generic].data(), 16 * 333);
        // The first call takes 333 blocks and the second the remaining 667 blocks plus the 5 loose
        // bytes, so chaining across the call boundary is compared too.
        aesDecryptCbc(&context, results[generic].data() + 16 * 333, results[generic].size() - 16 * 333);
    }
    // Resetting the switch keeps later tests from inheriting the table path.
    aesForceGeneric(false);
    EXPECT_EQ(toHex(results[0]), toHex(results[1]));
}

}  // namespace
