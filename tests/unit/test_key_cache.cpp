// The key cache: what answers a lookup (password case-sensitive, salt or none,
// the salt bytes, the key style), the order in which four entries are
// replaced, that deriveKey takes a cached key instead of deriving and caches
// what it derives, and the wipe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "crypt/key_derivation.h"
#include "test_crypt_support.h"

namespace {

using crypttest::toHex;

const uint8_t kSaltA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSaltB[8] = {1, 2, 3, 4, 5, 6, 7, 9};

class KeyCache : public ::testing::Test {
protected:
    void SetUp() override { clearKeyCache(); }
    void TearDown() override { clearKeyCache(); }

    // Stores a made-up key whose first byte is tag.
    static void store(const char* password, const uint8_t* salt, bool newStyle, uint8_t tag) {
        uint8_t key[16] = {tag}, iv[16] = {uint8_t(tag + 100)};
        storeCachedKey(password, salt, newStyle, key, iv);
    }
    // The tag of the answering entry, or -1 when none answers.
    static int lookup(const char* password, const uint8_t* salt, bool newStyle) {
        uint8_t key[16], iv[16];
        if (!findCachedKey(password, salt, newStyle, key, iv)) return -1;
        EXPECT_EQ(iv[0], uint8_t(key[0] + 100));
        return key[0];
    }
};

TEST_F(KeyCache, WhatAnswersALookup) {
    store("Secret", kSaltA, true, 7);
    struct Case {
        const char* password;
        const uint8_t* salt;
        bool newStyle;
        int tag;
    } cases[] = {
        {"Secret", kSaltA, true, 7},   // hit
        {"secret", kSaltA, true, -1},  // case matters
        {"Secret", kSaltB, true, -1},  // other salt
        {"Secret", nullptr, true, -1}, // no salt
        {"Secret", kSaltA, false, -1}, // other key style
        {"Secre", kSaltA, true, -1},
        {"Secret!", kSaltA, true, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.password, c.salt, c.newStyle), c.tag) << c.password;
}

TEST_F(KeyCache, SaltlessEntriesAnswerSaltlessLookups) {
    store("pw", nullptr, false, 3);
    EXPECT_EQ(lookup("pw", nullptr, false), 3);
    EXPECT_EQ(lookup("pw", kSaltA, false), -1);
    store("pw", kSaltA, false, 4);
    EXPECT_EQ(lookup("pw", nullptr, false), 3);
    EXPECT_EQ(lookup("pw", kSaltA, false), 4);
}

TEST_F(KeyCache, FourEntriesReplacedInTurn) {
    const char* names[] = {"one", "two", "three", "four", "five", "six"};
    for (int i = 0; i < 4; i++) store(names[i], kSaltA, true, uint8_t(i + 1));
    for (int i = 0; i < 4; i++) EXPECT_EQ(lookup(names[i], kSaltA, true), i + 1) << names[i];
    // A lookup does not move an entry: the oldest store goes first.
    store(names[4], kSaltA, true, 5);
    EXPECT_EQ(lookup("one", kSaltA, true), -1);
    for (int i = 1; i < 5; i++) EXPECT_EQ(lookup(names[i], kSaltA, true), i + 1) << names[i];
    store(names[5], kSaltA, true, 6);
    EXPECT_EQ(lookup("two", kSaltA, true), -1);
    EXPECT_EQ(lookup("three", kSaltA, true), 3);
}

TEST_F(KeyCache, FirstOfTwoMatchingEntriesAnswers) {
    store("same", kSaltA, true, 1);
    store("same", kSaltA, true, 2);
    EXPECT_EQ(lookup("same", kSaltA, true), 1);
}

TEST_F(KeyCache, ClearForgetsEverythingAndStartsAtTheFirstEntry) {
    store("a", kSaltA, true, 1);
    store("b", kSaltA, true, 2);
    clearKeyCache();
    EXPECT_EQ(lookup("a", kSaltA, true), -1);
    EXPECT_EQ(lookup("b", kSaltA, true), -1);
    const char* names[] = {"c", "d", "e", "f", "g"};
    for (int i = 0; i < 5; i++) store(names[i], kSaltA, true, uint8_t(i + 1));
    EXPECT_EQ(lookup("c", kSaltA, true), -1);  // entry 0 was the first filled after clearing
    EXPECT_EQ(lookup("d", kSaltA, true), 2);
}

TEST_F(KeyCache, PasswordsCompareOnTheir127Bytes) {
    std::string a(127, 'p'), b = a + "x";
    store(a.c_str(), nullptr, true, 9);
    EXPECT_EQ(lookup(b.c_str(), nullptr, true), 9);
}

// A made-up entry shows that deriveKey takes the cached key without deriving.
TEST_F(KeyCache, DeriveKeyTakesACachedKey) {
    store("cached", kSaltA, true, 42);
    AesContext context;
    ASSERT_TRUE(deriveKey(&context, "cached", kSaltA, true, false));
    EXPECT_EQ(context.derivedKey[0], 42);
    EXPECT_EQ(context.derivedIv[0], 142);
    EXPECT_EQ(context.chainingValue[0], 142);
}

TEST_F(KeyCache, DeriveKeyCachesWhatItDerives) {
    AesContext first;
    ASSERT_TRUE(deriveKey(&first, "fresh", kSaltB, false, false));
    uint8_t key[16], iv[16];
    ASSERT_TRUE(findCachedKey("fresh", kSaltB, false, key, iv));
    EXPECT_EQ(toHex(key, 16), toHex(first.derivedKey, 16));
    EXPECT_EQ(toHex(iv, 16), toHex(first.derivedIv, 16));
    EXPECT_FALSE(findCachedKey("fresh", kSaltB, true, key, iv));
}

}  // namespace
