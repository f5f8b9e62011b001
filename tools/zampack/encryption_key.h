// Key set-up for encrypted output of the builder: salts, and the key and
// vector of a password, derived exactly as the module derives them
// (crypt/key_derivation.h), so that what the builder encrypts the module can
// decrypt. The key style follows the version written: newStyleKeyFor(29) is
// the old style, newStyleKeyFor(36) the new one (for file data the unpack
// version, for encrypted headers the main header's crypt version).
#pragma once
#include <cstddef>
#include <cstdint>

struct AesEncryptor;

constexpr size_t kSaltSize = 8;

// Fills salt with random bytes from the system; false when none are to be had.
bool makeSalt(uint8_t salt[kSaltSize]);

// Keys encryptor for passwordUtf8 (as given on the command line) and salt
// (kSaltSize bytes, or nullptr for none). False, with the encryptor wiped,
// for an empty password, one that is not UTF-8, or one longer than the
// kKeyPasswordUnits UTF-16 units the derivation takes.
bool initEncryption(AesEncryptor* encryptor, const char* passwordUtf8, const uint8_t* salt, bool newStyleKey);
