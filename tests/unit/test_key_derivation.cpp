// Key derivation: both key styles against the derivation written out from
// its rule, where the styles agree (material of 64 bytes or less) and where
// they part (longer material), the same keys on the portable and the
// SHA-instruction paths, the module's entry (ANSI conversion, the cut at 126
// characters, no key for an empty password or an old version).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "test_crypt_support.h"

namespace {

using crypttest::toHex;

const uint8_t kSalt[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

struct KeyPair {
    std::string key, iv;
    bool operator==(const KeyPair& o) const { return key == o.key && iv == o.iv; }
    bool operator!=(const KeyPair& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& out, const KeyPair& k) { return out << k.key << "/" << k.iv; }

KeyPair derive(const std::u16string& password, const uint8_t* salt, bool newStyleKey) {
    uint8_t key[16], iv[16];
    deriveKeyAndIv(password.c_str(), salt, newStyleKey, key, iv);
    return {toHex(key, 16), toHex(iv, 16)};
}

// The slow reference, worked out once per case for both paths.
KeyPair reference(const std::u16string& password, const uint8_t* salt, bool newStyleKey) {
    static std::map<std::tuple<std::u16string, bool, bool>, KeyPair> done;
    auto id = std::make_tuple(password, salt != nullptr, newStyleKey);
    auto it = done.find(id);
    if (it != done.end()) return it->second;
    uint8_t key[16], iv[16];
    crypttest::refDeriveKey(password, salt, newStyleKey, key, iv);
    return done[id] = KeyPair{toHex(key, 16), toHex(iv, 16)};
}

// count characters from a fixed alphabet: distinct, so that any wrong byte shows.
std::u16string characters(size_t count) {
    const char16_t alphabet[] = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::u16string s;
    for (size_t i = 0; i < count; i++) s += alphabet[i % (sizeof alphabet / sizeof alphabet[0] - 1)];
    return s;
}

// Runs each test on the portable block function and on the path chosen for
// this processor: the in-place bytes of the old style must agree too.
class KeyDerivation : public crypttest::PathTest<sha1ForceGeneric> {};
KX_PATH_TESTS(KeyDerivation);

TEST_P(KeyDerivation, StylesAgreeUpTo64BytesOfMaterial) {
    struct Case {
        size_t characters;
        bool salt;
    } cases[] = {{28, true}, {32, false}, {1, true}, {8, false}};
    for (const Case& c : cases) {
        const std::u16string password = characters(c.characters);
        const uint8_t* salt = c.salt ? kSalt : nullptr;
        KeyPair oldStyle = derive(password, salt, false);
        EXPECT_EQ(oldStyle, derive(password, salt, true)) << c.characters << " characters, salt " << c.salt;
    }
}

TEST_P(KeyDerivation, StylesPartBeyond64BytesOfMaterial) {
    struct Case {
        size_t characters;
        bool salt;
    } cases[] = {{29, true}, {33, false}, {100, true}};
    for (const Case& c : cases) {
        const std::u16string password = characters(c.characters);
        const uint8_t* salt = c.salt ? kSalt : nullptr;
        EXPECT_NE(derive(password, salt, false), derive(password, salt, true))
            << c.characters << " characters, salt " << c.salt;
    }
}

// The fast code against the rule written out plainly, in both styles, on
// material that the old style overwrites and on material it does not.
TEST_P(KeyDerivation, MatchesTheRule) {
    struct Case {
        std::u16string password;
        bool salt, newStyleKey;
    } cases[] = {
        {characters(40), true, false},
        {characters(40), true, true},
        {u"p\u00e4ssw\u00f6rd", true, false},
        {characters(33), false, false},
    };
    for (const Case& c : cases) {
        const uint8_t* salt = c.salt ? kSalt : nullptr;
        EXPECT_EQ(derive(c.password, salt, c.newStyleKey), reference(c.password, salt, c.newStyleKey))
            << c.password.size() << " characters, new style " << c.newStyleKey;
    }
}

TEST_P(KeyDerivation, SaltAndStyleChangeTheKey) {
    const std::u16string password = u"secret";
    const uint8_t otherSalt[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x89};
    KeyPair plain = derive(password, nullptr, true);
    EXPECT_NE(plain, derive(password, kSalt, true));
    EXPECT_NE(derive(password, kSalt, true), derive(password, otherSalt, true));
    EXPECT_NE(plain, derive(u"Secret", nullptr, true));
}

TEST(KeyDerivationPassword, CutAt126Characters) {
    const std::u16string long127 = characters(127);
    EXPECT_EQ(derive(long127, kSalt, true), derive(long127.substr(0, 126), kSalt, true));
}

TEST(KeyDerivationVersion, StyleFollowsTheVersion) {
    EXPECT_FALSE(newStyleKeyFor(29));
    EXPECT_TRUE(newStyleKeyFor(36));
}

class DeriveKey : public ::testing::Test {
protected:
    void SetUp() override { clearKeyCache(); }
    void TearDown() override { clearKeyCache(); }
};

// The ANSI password (Windows-1252 here) is hashed as its UTF-16 form.
TEST_F(DeriveKey, KeysTheContextFromTheAnsiPassword) {
    struct Case {
        const char* ansi;
        std::u16string wide;
    } cases[] = {
        {"secret", u"secret"},
        {"p\xe4ssw\xf6rd \x80", u"p\u00e4ssw\u00f6rd \u20ac"},
    };
    for (const Case& c : cases) {
        AesContext context;
        ASSERT_TRUE(deriveKey(&context, c.ansi, kSalt, true, false));
        EXPECT_EQ(context.direction, kAesDecrypt);
        KeyPair expected = derive(c.wide, kSalt, true);
        EXPECT_EQ(toHex(context.derivedKey, 16), expected.key) << c.ansi;
        EXPECT_EQ(toHex(context.derivedIv, 16), expected.iv) << c.ansi;
        EXPECT_EQ(toHex(context.chainingValue, 16), expected.iv) << c.ansi;
    }
}

TEST_F(DeriveKey, NoKeyForAnEmptyPasswordOrAnOldVersion) {
    struct Case {
        const char* password;
        bool belowVersion29;
    } cases[] = {{"", false}, {nullptr, false}, {"secret", true}};
    for (const Case& c : cases) {
        AesContext context;
        const uint8_t key[16] = {1}, iv[16] = {2};
        aesInit(&context, key, iv);  // a key from an earlier file must not stay
        EXPECT_FALSE(deriveKey(&context, c.password, nullptr, true, c.belowVersion29));
        EXPECT_EQ(context.direction, 0);
        uint8_t data[16] = {};
        EXPECT_EQ(aesDecryptCbc(&context, data, sizeof data), 0u);
        uint8_t cachedKey[16], cachedIv[16];
        if (c.password) EXPECT_FALSE(findCachedKey(c.password, nullptr, true, cachedKey, cachedIv));
    }
}

TEST_F(DeriveKey, LongPasswordsUseTheirFirst126Characters) {
    std::string narrow127(127, 'x'), narrow200(200, 'x');
    AesContext a, b;
    ASSERT_TRUE(deriveKey(&a, narrow127.c_str(), nullptr, true, false));
    clearKeyCache();
    ASSERT_TRUE(deriveKey(&b, narrow200.c_str(), nullptr, true, false));
    KeyPair expected = derive(std::u16string(126, u'x'), nullptr, true);
    EXPECT_EQ(toHex(a.derivedKey, 16), expected.key);
    EXPECT_EQ(toHex(b.derivedKey, 16), expected.key);
}

}  // namespace
