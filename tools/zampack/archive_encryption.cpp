/*
 * Keeps the password and head key of one archive and turns entries and heads into what the archive
 * stores. init checks that the password fits Windows-1252 and the key length limit, then, with
 * head encryption, makes one head salt and derives the head key and vector. beginEntry later keys
 * each entry from the kept password and the entry's own salt. encryptData and wrapHead pad with
 * zeros to 16-byte blocks before CBC encryption, and the destructors wipe every password copy and
 * the head key material.
 */
#include "archive_encryption.h"

#include "crypt/key_derivation.h"
#include "platform/secure_wipe.h"
#include "text/char_conv.h"
#include "text_encoding.h"

namespace zampack {

EncryptionSettings::~EncryptionSettings() {
    if (!password.empty()) secureWipe(&password[0], password.size());
}

ArchiveEncryption::~ArchiveEncryption() {
    if (!password_.empty()) secureWipe(&password_[0], password_.size());
    secureWipe(headKey_, sizeof headKey_);
    secureWipe(headIv_, sizeof headIv_);
}

bool ArchiveEncryption::init(const EncryptionSettings& settings, std::string& error) {
    encryptHeads_ = settings.encryptHeads;
    newStyleKeys_ = settings.newStyleKeys;
    unsalted_ = settings.unsalted;
    // An empty password is accepted only while heads stay plain; encryptsData is then false and
    // nothing gets encrypted.
    if (settings.password.empty()) {
        if (!encryptHeads_) return true;
        error = "encrypted heads need a password";
        return false;
    }
    // The installer takes the password in the ANSI code page (its dialog and
    // its command line), so it must be one that Windows-1252 can hold.
    size_t replaced = 0;
    std::string ansi = utf8ToWindows1252(settings.password, &replaced);
    const bool representable = replaced == 0 && isValidUtf8(settings.password);
    // The converted text only serves the check, so it is wiped at once.
    secureWipe(&ansi[0], ansi.size());
    if (!representable) {
        error = "the password holds characters that the installer cannot take (only Windows-1252 text)";
        return false;
    }
    // Keying a throwaway encryptor rejects a password longer than kKeyPasswordUnits; the probe is
    // wiped by its destructor.
    AesEncryptor probe;
    if (!initEncryption(&probe, settings.password.c_str(), nullptr, newStyleKeys_)) {
        error = "the password is too long (at most " + std::to_string(kKeyPasswordUnits) + " characters)";
        return false;
    }
    password_ = settings.password;
    if (!encryptHeads_) return true;
    if (!makeSalt(headSalt_)) {
        error = "no random numbers for the salt";
        return false;
    }
    WideChar wide[kKeyPasswordUnits + 2];
    utf8ToWide(password_.c_str(), wide, sizeof wide / sizeof wide[0]);
    deriveKeyAndIv(wide, headSalt_, newStyleKeys_, headKey_, headIv_);
    secureWipe(wide, sizeof wide);
    return true;
}

bool ArchiveEncryption::beginEntry(EntryFields& fields, AesEncryptor& encryptor, std::string& error) {
    fields.hasSalt = !unsalted_;
    if (fields.hasSalt && !makeSalt(fields.salt)) {
        error = "no random numbers for the salt";
        return false;
    }
    fields.flags |= EntryEncrypted;
    fields.unpVersion = version();
    // Unsalted entries pass a null salt, so every entry gets the same key and vector.
    if (!initEncryption(&encryptor, password_.c_str(), fields.hasSalt ? fields.salt : nullptr, newStyleKeys_)) {
        error = "cannot derive the key";
        return false;
    }
    return true;
}

void ArchiveEncryption::encryptData(AesEncryptor& encryptor, std::vector<uint8_t>& data) {
    data.resize(size_t(paddedSize(data.size())), 0);
    aesEncryptCbc(&encryptor, data.data(), data.size());
}

Bytes ArchiveEncryption::wrapHead(const Bytes& head) const {
    if (!encryptHeads_) return head;
    // A fresh encryptor starts each head from the head vector; for example, a 20-byte head pads to
    // 32, giving kSaltSize + 32 bytes.
    Bytes out(headSalt_, headSalt_ + kSaltSize);
    Bytes body = head;
    body.resize(size_t(paddedSize(body.size())), 0);
    AesEncryptor encryptor;
    aesEncryptInit(&encryptor, headKey_, headIv_);
    aesEncryptCbc(&encryptor, body.data(), body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace zampack
