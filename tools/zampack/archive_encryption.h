// Encryption of what zampack writes: file data (and the comment, when the
// heads are encrypted) under a key derived from the password and a salt of
// the entry's own, and block heads under the archive's head key. The module
// derives the same keys (crypt/key_derivation.h): version 29 archives with
// the old derivation, version 36 archives with the new one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "aes_encryptor.h"
#include "encryption_key.h"
#include "head_writer.h"

namespace zampack {

struct EncryptionSettings {
    std::string password;     // UTF-8; empty: nothing is encrypted
    bool encryptHeads = false;
    bool newStyleKeys = true;  // version 36; false: version 29
    // Entries without a salt, as older writers made them (tests only: every
    // entry then has the same key and vector).
    bool unsalted = false;

    EncryptionSettings() = default;
    EncryptionSettings(const EncryptionSettings&) = default;
    EncryptionSettings& operator=(const EncryptionSettings&) = default;
    // Every copy of the password is wiped with its holder.
    ~EncryptionSettings();
};

class ArchiveEncryption {
public:
    ArchiveEncryption() = default;
    ~ArchiveEncryption();
    ArchiveEncryption(const ArchiveEncryption&) = delete;
    ArchiveEncryption& operator=(const ArchiveEncryption&) = delete;

    // Keeps the password (wiped when done) and derives the head key; false
    // with a reason in error.
    bool init(const EncryptionSettings& settings, std::string& error);

    bool encryptsData() const { return !password_.empty(); }
    bool encryptsHeads() const { return encryptHeads_; }
    // The unpack version of encrypted entries, which also picks the key style.
    uint8_t version() const { return newStyleKeys_ ? kVersionPackedNewKey : kVersionPacked; }

    // Gives the entry a fresh salt, marks it encrypted and keys encryptor
    // for its data.
    bool beginEntry(EntryFields& fields, AesEncryptor& encryptor, std::string& error);
    // Pads data with zeros to whole cipher blocks and encrypts it.
    static void encryptData(AesEncryptor& encryptor, std::vector<uint8_t>& data);
    // A sealed head as it goes into the archive: the head salt, then the head
    // padded to whole blocks and encrypted. Unchanged without head encryption.
    Bytes wrapHead(const Bytes& head) const;

private:
    std::string password_;
    bool encryptHeads_ = false;
    bool newStyleKeys_ = true;
    bool unsalted_ = false;
    uint8_t headSalt_[kSaltSize] = {};
    uint8_t headKey_[16] = {};
    uint8_t headIv_[16] = {};
};

// Size of data padded to whole cipher blocks.
inline uint64_t paddedSize(uint64_t size) { return (size + 15) & ~uint64_t(15); }

}  // namespace zampack
