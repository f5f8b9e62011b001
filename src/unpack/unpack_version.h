// The versions of the packed-data method that the decoder reads: 29, and 36,
// which packs the same way and marks the newer key derivation for encrypted
// data.
#pragma once
#include <cstdint>

const uint8_t kVersionPacked = 29;
const uint8_t kVersionPackedNewKey = 36;

inline bool isSupportedVersion(uint32_t version) {
    return version == kVersionPacked || version == kVersionPackedNewKey;
}
