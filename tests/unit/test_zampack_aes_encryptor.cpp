// The builder's AES-128 CBC encryptor: FIPS-197 and SP 800-38A vectors,
// round trips through the module's decryptor at every split and on every
// combination of table and AES-NI paths, and the key set-up from a UTF-8
// password meeting the module's derivation from the ANSI one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aes_encryptor.h"
#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "crypt/key_derivation.h"
#include "encryption_key.h"
#include "test_crypt_support.h"

namespace {

using crypttest::fromHex;
using crypttest::randomBytes;
using crypttest::toHex;

// The fixture takes the encryptor's path switch, aesEncryptForceGeneric, which the round-trip test
// below also calls directly.
class AesEncryptorPaths : public crypttest::PathTest<aesEncryptForceGeneric> {};
KX_PATH_TESTS(AesEncryptorPaths);

// With a zero IV, a single CBC block equals plain AES of that block, so the FIPS-197 block vectors
// apply unchanged.
TEST_P(AesEncryptorPaths, Fips197BlockVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    const uint8_t zeroIv[16] = {};
    for (const Case& c : cases) {
        AesEncryptor encryptor;
        aesEncryptInit(&encryptor, fromHex(c.key).data(), zeroIv);
        std::vector<uint8_t> data = fromHex(c.plain);
        // The return value is the number of bytes encrypted, here one whole block.
        EXPECT_EQ(aesEncryptCbc(&encryptor, data.data(), data.size()), 16u);
        EXPECT_EQ(toHex(data), c.cipher);
    }
}

TEST_P(AesEncryptorPaths, Sp80038aCbcVectorsInPieces) {
    // Each split feeds the same four blocks in pieces, so the chaining value must carry across
    // calls.
    const std::vector<std::vector<size_t>> splits = {{64}, {16, 48}, {16, 16, 16, 16}, {40, 24}};
    for (const std::vector<size_t>& split : splits) {
        AesEncryptor encryptor;
        aesEncryptInit(&encryptor, fromHex("2b7e151628aed2a6abf7158809cf4f3c").data(),
                       fromHex("000102030405060708090a0b0c0d0e0f").data());
        std::vector<uint8_t> data = fromHex(
            "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
        size_t at = 0;
        // For {40, 24}, the first call returns 32. The second call starts at 32 with 24 bytes and
        // returns 16, which leaves at at 48.
        for (size_t piece : split) at += aesEncryptCbc(&encryptor, data.data() + at, piece);
        // A 40-byte piece encrypts 32 and leaves 8 for the next call to redo.
        if (at < data.size()) at += aesEncryptCbc(&encryptor, data.data() + at, data.size() - at);
        // The extra call encrypts the last 16 bytes and brings at to 64. When every piece is made
        // of whole blocks, at is already 64 and the call is skipped.
        EXPECT_EQ(toHex(data),
                  "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    }
}

TEST(AesEncryptorRoundTrip, EveryPathPairAndSplit) {
    const std::vector<uint8_t> key = randomBytes(16, 21), iv = randomBytes(16, 22);
    // Encryption splits at block 100 and decryption at block 9, so the two sides cut the 257
    // blocks in different places.
    const std::vector<uint8_t> plain = randomBytes(16 * 257, 23);
    for (bool genericEncrypt : {true, false}) {
        for (bool genericDecrypt : {true, false}) {
            aesEncryptForceGeneric(genericEncrypt);
            aesForceGeneric(genericDecrypt);
            std::vector<uint8_t> data = plain;
            AesEncryptor encryptor;
            aesEncryptInit(&encryptor, key.data(), iv.data());
            aesEncryptCbc(&encryptor, data.data(), 16 * 100);
            aesEncryptCbc(&encryptor, data.data() + 16 * 100, data.size() - 16 * 100);
            // Checks only that the data changed before decrypting it back.
            EXPECT_NE(toHex(data), toHex(plain));
            AesContext decryptor;
            aesInit(&decryptor, key.data(), iv.data());
            aesDecryptCbc(&decryptor, data.data(), 16 * 9);
            aesDecryptCbc(&decryptor, data.data() + 16 * 9, data.size() - 16 * 9);
            EXPECT_EQ(toHex(data), toHex(plain)) << genericEncrypt << genericDecrypt;
        }
    }
    // Resets both switches to false so that tests running later see them cleared.
    aesEncryptForceGeneric(false);
    aesForceGeneric(false);
}

TEST(AesEncryptorState, UnkeyedAndWipedEncryptNothing) {
    std::vector<uint8_t> data(32, 0x5A);
    AesEncryptor fresh;
    // An encryptor that was never given a key returns 0 and leaves the data unchanged.
    EXPECT_EQ(aesEncryptCbc(&fresh, data.data(), data.size()), 0u);
    AesEncryptor wiped;
    const uint8_t key[16] = {1}, iv[16] = {2};
    aesEncryptInit(&wiped, key, iv);
    aesEncryptWipe(&wiped);
    EXPECT_EQ(aesEncryptCbc(&wiped, data.data(), data.size()), 0u);
    EXPECT_EQ(data, std::vector<uint8_t>(32, 0x5A));
    // After the wipe, every byte of the struct must be zero.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&wiped);
    for (size_t i = 0; i < sizeof wiped; i++) ASSERT_EQ(bytes[i], 0) << i;
}

// What the builder encrypts under a UTF-8 password, the module decrypts with
// the same password typed in its ANSI code page (Windows-1252 here), in both
// key styles; a long password makes the styles really differ.
TEST(AesEncryptionKey, BuilderAndModuleAgree) {
    struct Case {
        const char* utf8;
        const char* ansi;
        bool salt;
        int version;
    } cases[] = {
        {"p\xc3\xa4ssw\xc3\xb6rd", "p\xe4ssw\xf6rd", true, 29},
        {"p\xc3\xa4ssw\xc3\xb6rd", "p\xe4ssw\xf6rd", false, 36},
        {"a rather long passphrase of forty chars", "a rather long passphrase of forty chars", true, 29},
        {"a rather long passphrase of forty chars", "a rather long passphrase of forty chars", true, 36},
    };
    uint8_t salt[kSaltSize];
    ASSERT_TRUE(makeSalt(salt));
    const std::vector<uint8_t> plain = randomBytes(16 * 5, 31);
    for (const Case& c : cases) {
        // Clearing the cache at the start of each case, and again after the loop, keeps any case
        // from using keys cached by another.
        clearKeyCache();
        const bool newStyle = newStyleKeyFor(c.version);
        std::vector<uint8_t> data = plain;
        AesEncryptor encryptor;
        ASSERT_TRUE(initEncryption(&encryptor, c.utf8, c.salt ? salt : nullptr, newStyle));
        aesEncryptCbc(&encryptor, data.data(), data.size());
        AesContext decryptor;
        // No case has a version below 29, so the last argument is false throughout.
        ASSERT_TRUE(deriveKey(&decryptor, c.ansi, c.salt ? salt : nullptr, newStyle, c.version < 29));
        aesDecryptCbc(&decryptor, data.data(), data.size());
        EXPECT_EQ(toHex(data), toHex(plain)) << c.ansi << " version " << c.version;
    }
    clearKeyCache();
}

TEST(AesEncryptionKey, RefusesPasswordsTheModuleCouldNotMatch) {
    struct Case {
        std::string password;
        bool accepted;
    } cases[] = {
        {"", false},
        {std::string(126, 'x'), true},
        {std::string(127, 'x'), false},     // longer than the derivation takes
        {"bad \xff utf-8", false},
        {"\xf0\x9f\x94\x91 key", true},     // a surrogate pair: two units
    };
    for (const Case& c : cases) {
        AesEncryptor encryptor;
        EXPECT_EQ(initEncryption(&encryptor, c.password.c_str(), nullptr, true), c.accepted) << c.password.size();
        // keyed follows the return value: it is set exactly when the password was accepted.
        EXPECT_EQ(encryptor.keyed, c.accepted);
    }
}

TEST(AesEncryptionKey, SaltsDiffer) {
    uint8_t a[kSaltSize], b[kSaltSize];
    ASSERT_TRUE(makeSalt(a));
    ASSERT_TRUE(makeSalt(b));
    // Two calls to makeSalt must give different salts.
    EXPECT_NE(toHex(a, kSaltSize), toHex(b, kSaltSize));
}

}  // namespace
