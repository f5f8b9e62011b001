// The process-wide cache of the last four key derivations. Entries are filled
// in turn (0, 1, 2, 3, 0, ...); a lookup answers with the first entry whose
// password (case-sensitive, at most 127 bytes), salt presence, salt and key
// style all match. Entries hold secrets: clearKeyCache wipes them, and the
// cache clears itself when the process ends through exit (the module, which
// ends through ExitProcess, calls clearKeyCache on its way out).
#pragma once
#include <cstddef>
#include <cstdint>

struct KeyCacheEntry {
    uint8_t key[16];
    uint8_t iv[16];
    char password[128];  // zero-terminated, zero-padded
    bool hasSalt;
    uint8_t salt[8];
    bool newStyleKey;
};

constexpr int kKeyCacheEntries = 4;

// Copies key and vector of the matching entry and returns true; false when
// no entry matches. salt is 8 bytes or nullptr for none.
bool findCachedKey(const char* password, const uint8_t* salt, bool newStyleKey, uint8_t key[16], uint8_t iv[16]);

// Stores a derivation in the next entry in turn.
void storeCachedKey(const char* password, const uint8_t* salt, bool newStyleKey, const uint8_t key[16],
                    const uint8_t iv[16]);

// Wipes every entry and starts filling at entry 0 again.
void clearKeyCache();
