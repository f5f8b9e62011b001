// The SHA-1 key derivation and the module's cached entry to it.
#include "crypt/key_derivation.h"

#include <cstring>

#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "crypt/secure_wipe.h"
#include "crypt/sha1.h"
#include "text/char_conv.h"

void deriveKeyAndIv(const WideChar* password, const uint8_t* salt, bool newStyleKey, uint8_t key[16],
                    uint8_t iv[16]) {
    uint8_t material[2 * kKeyPasswordUnits + 8];
    size_t length = 0;
    for (size_t i = 0; i < kKeyPasswordUnits && password[i] != 0; i++) {
        material[length++] = uint8_t(password[i] & 0xFF);
        material[length++] = uint8_t(password[i] >> 8);
    }
    if (salt != nullptr) {
        std::memcpy(material + length, salt, 8);
        length += 8;
    }

    // The old style lets the block function overwrite the material (see sha1.h).
    const bool preserve = newStyleKey;
    Sha1Context context;
    Sha1Context copy;
    uint32_t digest[5];
    uint8_t counter[3];
    sha1Init(&context);
    for (uint32_t i = 0; i < kKeyRounds; i++) {
        sha1Update(&context, material, length, preserve);
        counter[0] = uint8_t(i);
        counter[1] = uint8_t(i >> 8);
        counter[2] = uint8_t(i >> 16);
        sha1Update(&context, counter, 3, preserve);
        if (i % (kKeyRounds / 16) == 0) {
            copy = context;
            sha1Final(&copy, digest);
            iv[i / (kKeyRounds / 16)] = uint8_t(digest[4]);
        }
    }
    sha1Final(&context, digest);
    for (int w = 0; w < 4; w++)
        for (int b = 0; b < 4; b++) key[4 * w + b] = uint8_t(digest[w] >> (8 * b));
    secureWipe(material, sizeof material);
    secureWipe(digest, sizeof digest);
    secureWipe(counter, sizeof counter);
}

bool deriveKey(AesContext* context, const char* password, const uint8_t* salt, bool newStyleKey,
               bool belowVersion29) {
    if (password == nullptr || password[0] == 0 || belowVersion29) {
        aesWipe(context);
        return false;
    }
    // At most 127 bytes, as the password buffers hold; the cache keeps the same.
    char narrow[128] = {};
    std::strncpy(narrow, password, sizeof narrow - 1);
    uint8_t key[16];
    uint8_t iv[16];
    bool ready = findCachedKey(narrow, salt, newStyleKey, key, iv);
    if (!ready) {
        // Every code page gives at most one unit per byte: 128 units hold
        // the whole conversion, which deriveKeyAndIv cuts to its limit.
        WideChar wide[128];
        if (ansiToWide(narrow, wide, sizeof wide / sizeof wide[0])) {
            deriveKeyAndIv(wide, salt, newStyleKey, key, iv);
            storeCachedKey(narrow, salt, newStyleKey, key, iv);
            ready = true;
        }
        secureWipe(wide, sizeof wide);
    }
    if (ready)
        aesInit(context, key, iv);
    else
        aesWipe(context);
    secureWipe(narrow, sizeof narrow);
    secureWipe(key, sizeof key);
    secureWipe(iv, sizeof iv);
    return ready;
}
