// The four-entry key cache and its wipe.
#include "crypt/key_cache.h"

#include <cstdlib>
#include <cstring>

#include "platform/secure_wipe.h"

namespace {

// A ring of entries; keyCacheNext is the slot the next store overwrites.
KeyCacheEntry keyCache[kKeyCacheEntries];
int keyCacheNext = 0;
bool wipeAtExit = false;

bool matches(const KeyCacheEntry& entry, const char* password, const uint8_t* salt, bool newStyleKey) {
    // A zero first password byte marks an unused slot, as every wiped slot has one.
    if (entry.password[0] == 0) return false;  // never filled (or wiped)
    if (entry.hasSalt != (salt != nullptr) || entry.newStyleKey != newStyleKey) return false;
    if (salt != nullptr && std::memcmp(entry.salt, salt, sizeof entry.salt) != 0) return false;
    // Compares only as many characters as storeCachedKey keeps, so longer passwords that share
    // that prefix match the same entry.
    return std::strncmp(entry.password, password, sizeof entry.password - 1) == 0;
}

void clearAtExit() { clearKeyCache(); }

}  // namespace

// Returns the first match; key and iv are left unchanged on a miss.
bool findCachedKey(const char* password, const uint8_t* salt, bool newStyleKey, uint8_t key[16], uint8_t iv[16]) {
    for (const KeyCacheEntry& entry : keyCache) {
        if (!matches(entry, password, salt, newStyleKey)) continue;
        std::memcpy(key, entry.key, sizeof entry.key);
        std::memcpy(iv, entry.iv, sizeof entry.iv);
        return true;
    }
    return false;
}

void storeCachedKey(const char* password, const uint8_t* salt, bool newStyleKey, const uint8_t key[16],
                    const uint8_t iv[16]) {
    if (!wipeAtExit) {
        // Registered on first use rather than by a global object, so nothing
        // runs at start-up; processes that end through exit wipe the cache.
        wipeAtExit = true;
        std::atexit(clearAtExit);
    }
    KeyCacheEntry& entry = keyCache[keyCacheNext];
    // Zeroing first leaves the last password byte 0 after strncpy and removes any old salt.
    secureWipe(&entry, sizeof entry);
    std::memcpy(entry.key, key, sizeof entry.key);
    std::memcpy(entry.iv, iv, sizeof entry.iv);
    std::strncpy(entry.password, password, sizeof entry.password - 1);
    entry.hasSalt = salt != nullptr;
    if (salt != nullptr) std::memcpy(entry.salt, salt, sizeof entry.salt);
    entry.newStyleKey = newStyleKey;
    // Wraps to slot 0 after the last one, so the oldest entry is replaced first.
    keyCacheNext = (keyCacheNext + 1) % kKeyCacheEntries;
}

void clearKeyCache() {
    secureWipe(keyCache, sizeof keyCache);
    // Starts the ring again from slot 0 after the wipe.
    keyCacheNext = 0;
}
