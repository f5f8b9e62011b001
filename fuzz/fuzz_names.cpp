// Archived names from hostile input: stripping must leave a name that cannot
// leave the destination folder, in the narrow and the wide form, and the
// conversions, matchers and volume names must stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "archive/volume_names.h"
#include "files/masks.h"
#include "files/path_names.h"
#include "text/char_conv.h"

namespace {

inline const char* step(const char* p) { return nextChar(p); }
inline const WideChar* step(const WideChar* p) { return p + 1; }
inline bool isLead(char c) { return leadByteTable[static_cast<uint8_t>(c)] != 0; }
inline bool isLead(WideChar) { return false; }

// Resolves "." and ".." steps lexically, whole characters at a time; the
// name escapes when a ".." step would go above its start.
template <typename Ch>
bool staysInside(const Ch* name) {
    int depth = 0;
    const Ch* p = name;
    while (*p != 0) {
        const Ch* start = p;
        size_t chars = 0;
        while (*p != 0 && !isSeparator(*p)) {
            p = step(p);
            chars++;
        }
        bool dotDot = chars == 2 && start[0] == '.' && start[1] == '.';
        bool dot = chars == 1 && start[0] == '.';
        if (dotDot) {
            if (--depth < 0) return false;
        } else if (chars > 0 && !dot) {
            depth++;
        }
        if (*p != 0) p++;
    }
    return true;
}

template <typename Ch>
void checkStripped(const Ch* s) {
    if (isSeparator(s[0])) std::abort();                        // would be rooted
    if (s[0] != 0 && !isLead(s[0]) && s[1] == ':') std::abort();  // would name a drive
    if (!staysInside(s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // First byte picks the lead-byte table: single-byte or a double-byte one.
    bool doubleByte = (data[0] & 1) != 0;
    for (int b = 0; b < 256; b++) leadByteTable[b] = doubleByte && b >= 0x81 && b <= 0x9F ? 1 : 0;
    leadByteTable[256] = doubleByte ? 1 : 0;
    data++;
    size--;

    char name[1024];
    size_t n = size < sizeof name - 1 ? size : sizeof name - 1;
    std::memcpy(name, data, n);
    name[n] = 0;

    char out[1024];
    checkStripped(stripArchivedPath(name, out));
    checkStripped(static_cast<const char*>(out));

    WideChar wide[1024];
    utf8ToWide(name, wide, 1024);
    WideChar wideOut[1024];
    checkStripped(stripArchivedPath(wide, wideOut));

    char usable[1024];
    std::memcpy(usable, out, std::strlen(out) + 1);
    makeNameUsable(usable, true);
    if (usable[0] != 0 && !isNameUsable(usable)) std::abort();

    // The name taken as a volume's, in both schemes; the next one must fit
    // its buffer and differ, or not be formed at all.
    for (bool extensionScheme : {false, true}) {
        char next[1024];
        std::memcpy(next, name, n + 1);
        if (!nextVolumeName(next, sizeof next, extensionScheme)) {
            if (std::strcmp(next, name) != 0) std::abort();
            continue;
        }
        if (std::strlen(next) >= sizeof next || std::strcmp(next, name) == 0) std::abort();
        WideChar nextWide[1024];
        if (nextWideVolumeName(name, wide, next, nextWide) && wideLength(nextWide) >= 1024) std::abort();
    }

    // The input split in two halves is a mask and a name.
    char mask[1024];
    size_t half = n / 2;
    std::memcpy(mask, name, half);
    mask[half] = 0;
    const char* rest = name + half;
    wildcardMatch(mask, rest, false);
    for (int mode = MatchNames; mode <= MatchSubPathWild; mode++) maskMatch(mask, rest, mode, true);
    return 0;
}
