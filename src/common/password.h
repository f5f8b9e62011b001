// A password as the user gave it: at most 127 bytes in the ANSI code page,
// zero-terminated, in a fixed buffer that is wiped with zeros through
// wipe(). Objects of this type may live in static storage (it has no
// destructor, so no exit-time code); an owner with a lifetime wipes it when
// it is done, the module wipes its process-wide one at shutdown.
#pragma once
#include <cstddef>

#include "platform/secure_wipe.h"

class Password {
public:
    static constexpr size_t kCapacity = 128;

    constexpr Password() = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // Longer text is cut at kCapacity - 1 bytes.
    void set(const char* text) {
        size_t n = 0;
        if (text != nullptr)
            for (; n + 1 < kCapacity && text[n] != 0; n++) text_[n] = text[n];
        secureWipe(text_ + n, kCapacity - n);
    }
    void copyFrom(const Password& other) { set(other.text_); }
    void wipe() { secureWipe(text_, kCapacity); }

    const char* text() const { return text_; }
    bool empty() const { return text_[0] == 0; }
    // For a prompt that writes the text in place (kCapacity bytes).
    char* buffer() { return text_; }

private:
    char text_[kCapacity] = {};
};
