#include "archive/volume_names.h"

#include <cstring>

#include "files/path_names.h"
#include "text/char_conv.h"
#include "text/narrow_string.h"

namespace {

// Longest name worked on; the module's buffers hold 1024 bytes, zampack's
// paths at most 4096.
const size_t kWorkSize = 4096 + 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one to the byte at p; false when it would run past 0xFF (and end the
// name there).
bool increase(char* p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0xFF) return false;
    *p = static_cast<char>(c + 1);
    return true;
}

// Numbered parts: the volume number counts up, growing by a digit on
// overflow (x.part9 -> x.part10). A name without digits has its first
// character increased.
bool countNumberedPart(char* work, size_t size) {
    char* p = volumeNumberPart(work);
    for (;;) {
        const char was = *p;
        if (!increase(p)) return false;
        if (was != '9') return true;
        *p = '0';
        // One to the left; a digit there carries on, anything else (or the
        // start of the name) gets a new leading '1'.
        if (p > work && isDigit(p[-1])) {
            p--;
            continue;
        }
        const size_t at = p > work ? size_t(p - work) : 0;
        const size_t length = std::strlen(work);
        if (length + 2 > size) return false;
        std::memmove(work + at + 1, work + at, length - at + 1);
        work[at] = '1';
        return true;
    }
}

// Extensions: .z00 ... .z99, then the first character of the extension goes
// up (.{00); an extension of three digits ends in A00 after 999. An
// extension whose second and third characters are not both digits starts
// the count: its first character stays, "00" follows.
bool countExtension(char* work, size_t size, char* extension) {
    char* e = extension + 1;
    if (e[0] != 0 && isDigit(e[1]) && isDigit(e[2])) {
        for (char* c = e + 2;; c--) {
            const char was = *c;
            if (!increase(c)) return false;
            if (was != '9') return true;
            if (c[-1] == '.') {
                *c = 'A';
                return true;
            }
            *c = '0';
        }
    }
    const size_t at = size_t(e - work);
    if (at + 4 > size) return false;
    e[1] = '0';
    e[2] = '0';
    e[3] = 0;
    return true;
}

}  // namespace

const char* volumeNumberPart(const char* name) {
    if (name[0] == 0) return name;
    // The last digit of the name, or its first character.
    const char* p = pointToLastChar(name);
    while (!isDigit(*p) && p > name) p--;
    // Just before that digit run...
    const char* q = p;
    while (isDigit(*q) && q > name) q--;
    // ... an earlier number in the same dot-separated piece ("part2of5")
    // counts instead, provided the name part has a '.' before it.
    const char* firstDot = findChar(pointToName(name), '.');
    while (q > name && *q != '.') {
        q--;
        if (isDigit(*q)) {
            if (firstDot != nullptr && firstDot < q) return q;
            break;
        }
    }
    return p;
}

char* volumeNumberPart(char* name) {
    return const_cast<char*>(volumeNumberPart(static_cast<const char*>(name)));
}

bool nextVolumeName(char* name, size_t size, bool extensionScheme) {
    if (size > kWorkSize) size = kWorkSize;
    const size_t length = strnlen(name, size);
    if (length >= size) return false;
    char work[kWorkSize];
    std::memcpy(work, name, length + 1);

    char* extension = getExtension(work);
    if (extension == nullptr) {
        if (length + 5 > size) return false;
        std::memcpy(work + length, ".zam", 5);
        extension = work + length;
    } else if (extension[1] == 0 || compareNoCase(extension + 1, "exe") == 0 ||
               compareNoCase(extension + 1, "sfx") == 0) {
        if (size_t(extension - work) + 5 > size) return false;
        std::memcpy(extension + 1, "zam", 4);
    }

    const bool counted = extensionScheme ? countExtension(work, size, extension) : countNumberedPart(work, size);
    if (!counted) return false;
    std::memcpy(name, work, std::strlen(work) + 1);
    return true;
}

bool nextWideVolumeName(const char* oldNarrow, const WideChar* oldWide, const char* newNarrow, WideChar* newWide) {
    newWide[0] = 0;
    // t: the character before the new volume number (or the first one).
    const char* t = volumeNumberPart(newNarrow);
    while (t > newNarrow && isDigit(*t) && isDigit(t[-1])) t--;
    if (t > newNarrow) t--;

    const size_t offset = size_t(t - newNarrow);
    size_t oldTailChars = 0;
    if (offset < std::strlen(oldNarrow))
        for (const char* c = oldNarrow + offset; *c != 0; c = nextChar(c)) oldTailChars++;
    const size_t oldUnits = wideLength(oldWide);
    // Nothing of the wide name would stand before the tail: convert the
    // whole narrow name rather than keep the current volume's wide name,
    // which would open the current volume again.
    if (oldUnits <= oldTailChars) return ansiToWide(newNarrow, newWide, 1024);

    WideChar tail[1024];
    if (!ansiToWide(t, tail, 1024)) return false;
    size_t keep = oldUnits - oldTailChars;
    if (keep > 1023) keep = 1023;
    std::memcpy(newWide, oldWide, keep * sizeof(WideChar));
    wideCopyLimited(newWide + keep, tail, 1024 - keep);
    return true;
}
