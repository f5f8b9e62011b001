// The SHA-1 key derivation and the module's cached entry to it.
#include "crypt/key_derivation.h"

#include <cstring>

#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "platform/secure_wipe.h"
#include "crypt/sha1.h"
#include "text/char_conv.h"

namespace {

const uint32_t kRoundsPerIvByte = kKeyRounds / 16;

// After round i: when a vector byte is due, finish a copy of the hash and
// take the last byte of its digest.
inline void takeIvByte(const Sha1Context& context, uint32_t i, uint8_t iv[16]) {
    if (i % kRoundsPerIvByte != 0) return;
    Sha1Context copy = context;
    uint32_t digest[5];
    sha1Final(&copy, digest);
    iv[i / kRoundsPerIvByte] = uint8_t(digest[4]);
    secureWipe(digest, sizeof digest);
}

// Round by round, as the rule says: needed when the hash may overwrite the
// material (old style, material longer than 64 bytes).
void hashRoundByRound(Sha1Context* context, uint8_t* material, size_t length, bool preserve, uint8_t iv[16]) {
    uint8_t counter[3];
    for (uint32_t i = 0; i < kKeyRounds; i++) {
        sha1Update(context, material, length, preserve);
        counter[0] = uint8_t(i);
        counter[1] = uint8_t(i >> 8);
        counter[2] = uint8_t(i >> 16);
        sha1Update(context, counter, 3, preserve);
        takeIvByte(*context, i, iv);
    }
    secureWipe(counter, sizeof counter);
}

// The same message when the material never changes: rounds laid out side by
// side in a buffer that holds the material once per slot, so each fill only
// writes the counters and the hash runs over many blocks per call. A fill
// never reaches past a round whose vector byte is due.
void hashInBulk(Sha1Context* context, const uint8_t* material, size_t length, uint8_t iv[16]) {
    uint8_t buffer[4096];
    const size_t slot = length + 3;
    const uint32_t slots = uint32_t(sizeof buffer / slot);
    for (uint32_t k = 0; k < slots; k++) std::memcpy(buffer + k * slot, material, length);
    for (uint32_t i = 0; i < kKeyRounds;) {
        uint32_t due = (i + kRoundsPerIvByte - 1) / kRoundsPerIvByte * kRoundsPerIvByte;
        uint32_t end = i + slots;
        if (end > due + 1) end = due + 1;
        if (end > kKeyRounds) end = kKeyRounds;
        uint8_t* counter = buffer + length;
        for (uint32_t round = i; round < end; round++, counter += slot) {
            counter[0] = uint8_t(round);
            counter[1] = uint8_t(round >> 8);
            counter[2] = uint8_t(round >> 16);
        }
        sha1Update(context, buffer, (end - i) * slot);
        takeIvByte(*context, end - 1, iv);
        i = end;
    }
    secureWipe(buffer, sizeof buffer);
}

}  // namespace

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

    Sha1Context context;
    sha1Init(&context);
    // Material of up to 64 bytes always passes through the context's block,
    // so the old style leaves it intact too (see sha1.h).
    if (newStyleKey || length <= 64)
        hashInBulk(&context, material, length, iv);
    else
        hashRoundByRound(&context, material, length, false, iv);
    uint32_t digest[5];
    sha1Final(&context, digest);
    for (int w = 0; w < 4; w++)
        for (int b = 0; b < 4; b++) key[4 * w + b] = uint8_t(digest[w] >> (8 * b));
    secureWipe(material, sizeof material);
    secureWipe(digest, sizeof digest);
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
