// Salts from the system's random source; the password's key through the
// module's derivation.
#include "encryption_key.h"

#include <sys/random.h>

#include <cerrno>

#include "aes_encryptor.h"
#include "crypt/key_derivation.h"
#include "platform/secure_wipe.h"
#include "text/char_conv.h"

bool makeSalt(uint8_t salt[kSaltSize]) {
    size_t got = 0;
    while (got < kSaltSize) {
        ssize_t n = getrandom(salt + got, kSaltSize - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

bool initEncryption(AesEncryptor* encryptor, const char* passwordUtf8, const uint8_t* salt, bool newStyleKey) {
    aesEncryptWipe(encryptor);
    if (passwordUtf8 == nullptr || passwordUtf8[0] == 0) return false;
    // Room for one unit more than the derivation takes (and the terminator):
    // a password that fills it is too long.
    WideChar wide[kKeyPasswordUnits + 2];
    bool whole = *utf8ToWide(passwordUtf8, wide, sizeof wide / sizeof wide[0]) == 0 &&
                 wideLength(wide) <= kKeyPasswordUnits;
    if (whole) {
        uint8_t key[16];
        uint8_t iv[16];
        deriveKeyAndIv(wide, salt, newStyleKey, key, iv);
        aesEncryptInit(encryptor, key, iv);
        secureWipe(key, sizeof key);
        secureWipe(iv, sizeof iv);
    }
    secureWipe(wide, sizeof wide);
    return whole;
}
