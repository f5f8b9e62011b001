// Password-to-key derivation: AES-128 key and initialisation vector from a
// password and an optional 8-byte salt through 262,144 rounds of SHA-1.
//
// The material is the password as little-endian UTF-16 units (at most
// kKeyPasswordUnits of them) followed by the salt. Round i hashes the material
// and the three bytes of i (least significant first); at every 16,384th round
// a copy of the hash is finished and the last byte of its digest becomes the
// next byte of the vector. The key is the first four digest words of the
// whole hash, each least significant byte first.
//
// The two key styles differ only for material longer than 64 bytes: the old
// style (unpack version 29) hashes the material the way the in-place block
// function leaves it (see sha1.h), so later rounds see overwritten bytes; the
// new style (version 36 and above) keeps the material intact.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/wide_string.h"

struct AesContext;

constexpr uint32_t kKeyRounds = 0x40000;
// Password characters that take part; longer passwords are cut.
constexpr size_t kKeyPasswordUnits = 126;

// The key style for an unpack version (files) or a crypt version (headers).
inline bool newStyleKeyFor(int version) { return version >= 36; }

// Key and vector for a UTF-16 password and a salt (8 bytes, or nullptr for
// none). No cache. Used by the archive builder and by deriveKey.
void deriveKeyAndIv(const WideChar* password, const uint8_t* salt, bool newStyleKey, uint8_t key[16],
                    uint8_t iv[16]);

// The module's entry: converts password (ANSI, at most 127 bytes are used)
// to UTF-16, takes key and vector from the key cache or derives and caches
// them, and keys context for decryption. With an empty password, or when
// belowVersion29 is set, no key is derived: the context is wiped (it then
// decrypts nothing) and the result is false. Also false, with the context
// wiped, when the password cannot be converted.
bool deriveKey(AesContext* context, const char* password, const uint8_t* salt, bool newStyleKey,
               bool belowVersion29);
