// The settings of one extraction run: what to extract, from where, into
// where, and which stored properties to restore.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/grow_array.h"
#include "common/password.h"

// A list of zero-terminated strings kept back to back in one array.
template <typename Char>
class StringList {
public:
    StringList() = default;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    void add(const Char* text) {
        size_t n = 0;
        while (text != nullptr && text[n] != 0) n++;
        const Char zero = 0;
        offsets_.append(&at_, 1);
        chars_.append(text, n);
        chars_.append(&zero, 1);
        at_ = chars_.size();
    }
    size_t count() const { return offsets_.size(); }
    const Char* get(size_t i) const { return chars_.data() + offsets_[i]; }
    void clear() {
        chars_.reset();
        offsets_.reset();
        at_ = 0;
    }

private:
    GrowArray<Char> chars_;
    GrowArray<size_t> offsets_;
    size_t at_ = 0;
};

struct ExtractSettings {
    // 'X' extracts with the stored paths, 'T' decodes and checks without writing.
    char commandLetter = 'X';
    StringList<char> fileMasks;
    StringList<char> excludeMasks;
    // Archive names of the run; the wide list has one entry (maybe empty) per narrow one.
    StringList<char> archiveNames;
    StringList<char16_t> archiveNamesWide;
    Password password;
    char destinationPrefix[1024] = {};
    char16_t destinationPrefixWide[1024] = {};
    bool restoreSecurity = false;
    int32_t restoreModificationTime = 0;
    int32_t restoreCreationTime = 0;
    int32_t restoreAccessTime = 0;

    ExtractSettings() = default;
    ExtractSettings(const ExtractSettings&) = delete;
    ExtractSettings& operator=(const ExtractSettings&) = delete;
    // The password does not outlive its owner.
    ~ExtractSettings() { password.wipe(); }

    void addArchive(const char* name, const char16_t* wideName = nullptr) {
        static const char16_t kEmpty[1] = {0};
        archiveNames.add(name);
        archiveNamesWide.add(wideName ? wideName : kEmpty);
    }
};
