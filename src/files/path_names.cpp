/*
 * Helpers for Windows-style names, mostly as narrow (ANSI code page) and wide overloads that
 * follow the same rules. pointToName underlies most of them: the extension, the folder part and
 * removeNameFromPath all work from the position it returns. stripArchivedPath reduces a stored
 * path to one that stays inside the destination. createPath builds a folder chain through
 * createFolder. isNameUsable and makeNameUsable check for and replace characters that names must
 * not contain. Narrow walks step by nextChar, so the second byte of a double-byte character is
 * never read as a separator.
 */
#include "files/path_names.h"

#include <cstring>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "text/char_conv.h"
#include "text/format_text.h"
#include "text/narrow_string.h"

// For example, "C:\dir\a.txt" gives "a.txt", "C:a.txt" gives "a.txt", and "C:" gives its
// terminator. A lead byte in front of ':' means the ':' belongs to that character, not to a drive.
const char* pointToName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; p = nextChar(p))
        if (isSeparator(*p)) name = p + 1;
    if (name == path && path[0] != 0 && !leadByteTable[static_cast<uint8_t>(path[0])] && path[1] == ':')
        return path + 2;
    return name;
}

char* pointToName(char* path) { return const_cast<char*>(pointToName(static_cast<const char*>(path))); }

const WideChar* pointToName(const WideChar* path) {
    const WideChar* name = path;
    for (const WideChar* p = path; *p != 0; p++)
        if (isSeparator(*p)) name = p + 1;
    if (name == path && path[0] != 0 && path[1] == ':') return path + 2;
    return name;
}

WideChar* pointToName(WideChar* path) { return const_cast<WideChar*>(pointToName(static_cast<const WideChar*>(path))); }

// Steps by whole characters, so a multibyte last character is returned at its first byte: "abc"
// gives the 'c'.
const char* pointToLastChar(const char* s) {
    const char* last = s;
    for (const char* p = s; *p != 0; p = nextChar(p)) last = p;
    return last;
}

char* pointToLastChar(char* s) { return const_cast<char*>(pointToLastChar(static_cast<const char*>(s))); }

// Looks only in the name part, so a dot in a folder does not count: "dir.v2\file" has no
// extension.
const char* getExtension(const char* name) { return findLastChar(pointToName(name), '.'); }
char* getExtension(char* name) { return findLastChar(pointToName(name), '.'); }
const WideChar* getExtension(const WideChar* name) { return wideFindLast(pointToName(name), u'.'); }

bool hasExtension(const char* name, const char* ext) {
    const char* dot = getExtension(name);
    if (dot == nullptr) return false;
    // "txt" and ".txt" are accepted alike.
    if (*ext == '.') ext++;
    return compareNoCase(dot + 1, ext) == 0;
}

bool hasExtension(const WideChar* name, const char* ext) {
    const WideChar* dot = getExtension(name);
    if (dot == nullptr) return false;
    if (*ext == '.') ext++;
    // An ext that does not convert into 64 units gives false.
    WideChar wideExt[64];
    if (!ansiToWide(ext, wideExt, 64)) return false;
    return platformCompareNoCaseW(dot + 1, wideExt) == 0;
}

bool isWildcard(const char* name, const WideChar* wideName) {
    if (wideName != nullptr && wideName[0] != 0) return wideFindAny(wideName, u"*?") != nullptr;
    return name != nullptr && (findChar(name, '*') != nullptr || findChar(name, '?') != nullptr);
}

void getFilePath(const char* path, char* out, size_t size) {
    if (size == 0) return;
    // "C:\x\a.txt" gives "C:\x\", cut to size - 1 units when longer.
    size_t n = static_cast<size_t>(pointToName(path) - path);
    if (n > size - 1) n = size - 1;
    std::memmove(out, path, n);
    out[n] = 0;
}

void getFilePath(const WideChar* path, WideChar* out, size_t size) {
    if (size == 0) return;
    size_t n = static_cast<size_t>(pointToName(path) - path);
    if (n > size - 1) n = size - 1;
    std::memmove(out, path, n * sizeof(WideChar));
    out[n] = 0;
}

// "C:\x\a.txt" becomes "C:\x", while "C:\a.txt" keeps the root as "C:\". "\a" becomes "\", because
// a separator at position 0 is kept.
void removeNameFromPath(char* path) {
    char* name = pointToName(path);
    size_t at = static_cast<size_t>(name - path);
    bool driveRoot = at == 3 && isDriveLetter(path);
    if (at >= 2 && isSeparator(name[-1]) && !driveRoot) name--;
    *name = 0;
}

void removeNameFromPath(WideChar* path) {
    WideChar* name = pointToName(path);
    size_t at = static_cast<size_t>(name - path);
    bool driveRoot = at == 3 && isDriveLetter(path);
    if (at >= 2 && isSeparator(name[-1]) && !driveRoot) name--;
    *name = 0;
}

bool isDriveLetter(const char* path) {
    // Clearing bit 0x20 folds lower case to upper: 'c' (0x63) becomes 'C' (0x43).
    char c = static_cast<char>(path[0] & ~0x20);
    return path[0] != 0 && c >= 'A' && c <= 'Z' && path[1] == ':';
}

bool isDriveLetter(const WideChar* path) {
    WideChar c = static_cast<WideChar>(path[0] & ~0x20);
    return path[0] != 0 && c >= 'A' && c <= 'Z' && path[1] == ':';
}

namespace {

const char* findSeparator(const char* s) {
    for (; *s != 0; s = nextChar(s))
        if (isSeparator(*s)) return s;
    return nullptr;
}

template <typename Ch>
bool isDotDotStep(const Ch* p) {
    return isSeparator(p[0]) && p[1] == '.' && p[2] == '.' && isSeparator(p[3]);
}

}  // namespace

// "\\srv\share\dir\f" gives "\\srv\share\", and "\\srv\share" with no separator after the share
// gives the whole path. "\\srv" gives an empty result. A drive keeps its letter's case.
void getPathRoot(const char* path, char* out) {
    out[0] = 0;
    if (isDriveLetter(path)) {
        formatText(out, 1024, "%c:\\", path[0]);
        return;
    }
    if (!isSeparator(path[0]) || !isSeparator(path[1])) return;
    const char* afterServer = findSeparator(path + 2);
    if (afterServer == nullptr) return;
    const char* afterShare = findSeparator(afterServer + 1);
    size_t n = afterShare ? static_cast<size_t>(afterShare - path) + 1 : std::strlen(path);
    if (n > 1023) n = 1023;
    std::memcpy(out, path, n);
    out[n] = 0;
}

// With a null out, src is written through, so it must point to writable memory.
void toBackslashes(const char* src, char* out, size_t size) {
    if (out == nullptr) {
        char* p = const_cast<char*>(src);
        for (; *p != 0; p = nextChar(p))
            if (*p == '/') *p = '\\';
        return;
    }
    if (size == 0) return;
    size_t n = std::strlen(src);
    if (n >= size) {
        out[0] = 0;
        return;
    }
    std::memmove(out, src, n + 1);
    for (char* p = out; *p != 0; p = nextChar(p))
        if (*p == '/') *p = '\\';
}

void toBackslashes(WideChar* path) {
    for (; *path != 0; path++)
        if (*path == '/') *path = '\\';
}

// "FILE.TXT;12" gives 12 and, with cut, becomes "FILE.TXT". Digits stop at the first non-digit,
// and no digits gives 0. The wide name is parsed only when the narrow one is null or empty.
uint32_t splitVersionSuffix(char* name, WideChar* wideName, bool cut) {
    uint32_t version = 0;
    if (name != nullptr && name[0] != 0) {
        char* semi = findLastChar(name, ';');
        if (semi != nullptr) {
            for (const char* p = semi + 1; *p >= '0' && *p <= '9'; p++) version = version * 10 + (*p - '0');
            if (cut) *semi = 0;
        }
    } else if (wideName != nullptr) {
        WideChar* semi = wideFindLast(wideName, u';');
        if (semi != nullptr) {
            version = wideDecimalValue(semi + 1);
            if (cut) *semi = 0;
        }
    }
    // With cut and both names given, the wide name loses its ';' too, so the pair stays alike.
    if (cut && name != nullptr && name[0] != 0 && wideName != nullptr) {
        WideChar* semi = wideFindLast(wideName, u';');
        if (semi != nullptr) *semi = 0;
    }
    return version;
}

// Drops "..\" steps, drive letters, \\server\share\ prefixes and leading
// separators and dots, so that the name cannot leave the destination.
const char* stripArchivedPath(const char* src, char* out) {
    const char* start = src;
    // Only the part after the last "\..\" step is kept: "a\..\..\b" gives "b". A leading "..\" is
    // dropped by the loop below.
    for (const char* p = src; *p != 0; p++)
        if (isDotDotStep(p)) start = p + 4;
    // Repeats until a pass removes nothing, so stacked prefixes come off in any order:
    // "\\srv\share\.\x" gives "x".
    for (;;) {
        const char* before = start;
        // nextChar lets a double-byte first character count as one before the ':'.
        if (*start != 0 && *nextChar(start) == ':') {
            start = nextChar(nextChar(start));
        } else if (isSeparator(start[0]) && isSeparator(start[1])) {
            const char* afterServer = findSeparator(start + 2);
            const char* afterShare = afterServer ? findSeparator(afterServer + 1) : nullptr;
            if (afterShare != nullptr) start = afterShare + 1;
        }
        // Dots are dropped only when a separator follows them, so ".\" and "..\" go while "..name"
        // and ".profile" stay.
        for (const char* p = start; *p == '.' || isSeparator(*p); p++)
            if (isSeparator(*p)) start = p + 1;
        if (start == before) break;
    }
    // A bare ".." is reduced to an empty name.
    if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
    if (out != nullptr) copyLimited(out, start, 1024);
    return start;
}

const WideChar* stripArchivedPath(const WideChar* src, WideChar* out) {
    const WideChar* start = src;
    for (const WideChar* p = src; *p != 0; p++)
        if (isDotDotStep(p)) start = p + 4;
    for (;;) {
        const WideChar* before = start;
        if (start[0] != 0 && start[1] == ':') {
            start += 2;
        } else if (isSeparator(start[0]) && isSeparator(start[1])) {
            const WideChar* afterServer = nullptr;
            for (const WideChar* p = start + 2; *p != 0 && afterServer == nullptr; p++)
                if (isSeparator(*p)) afterServer = p;
            const WideChar* afterShare = nullptr;
            if (afterServer != nullptr)
                for (const WideChar* p = afterServer + 1; *p != 0 && afterShare == nullptr; p++)
                    if (isSeparator(*p)) afterShare = p;
            if (afterShare != nullptr) start = afterShare + 1;
        }
        for (const WideChar* p = start; *p == '.' || isSeparator(*p); p++)
            if (isSeparator(*p)) start = p + 1;
        if (start == before) break;
    }
    // A bare ".." would name the destination's parent (the extraction sets
    // attributes and times on a folder entry of that name), so it goes here
    // as in the narrow form.
    if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
    if (out != nullptr) wideCopyLimited(out, start, 1024);
    return start;
}

// The attributes are set only when the folder was created; 2 means a folder higher up is missing.
int createFolder(const char* name, const WideChar* wideName, uint32_t attributes) {
    if (platformCreateFolder(name, wideName)) {
        platformSetAttributes(name, wideName, attributes);
        return 0;
    }
    uint32_t err = platformLastError();
    return err == kErrorFileNotFound || err == kErrorPathNotFound ? 2 : 1;
}

// Each '\' after position 0 ends a prefix that is made into a folder: "C:\a\b\f.txt" tries "C:",
// "C:\a" and "C:\a\b", and without skipLastName the whole path as well. In this loop only '\'
// splits, not '/'.
bool createPath(const char* path, const WideChar* widePath, bool skipLastName) {
    bool ok = true;
    if (widePath != nullptr && widePath[0] != 0) {
        WideChar folder[1024];
        char narrow[1024];
        size_t i = 0;
        for (; i < 1023 && widePath[i] != 0; i++) {
            if (widePath[i] != '\\' || i == 0) continue;
            std::memcpy(folder, widePath, i * sizeof(WideChar));
            folder[i] = 0;
            // If the narrow form does not convert, it is passed empty next to the wide one.
            if (!wideToAnsi(folder, narrow, sizeof narrow)) narrow[0] = 0;
            if (createFolder(narrow, folder, 0) != 0) ok = false;
        }
        // A trailing separator means the last folder was already made in the loop.
        if (!skipLastName && i > 0 && !isSeparator(widePath[i - 1])) {
            wideCopyLimited(folder, widePath, 1024);
            if (!wideToAnsi(folder, narrow, sizeof narrow)) narrow[0] = 0;
            if (createFolder(narrow, folder, 0) != 0) ok = false;
        }
        return ok;
    }
    char folder[1024];
    const char* p = path;
    const char* last = path;
    // At most 1024 characters are walked; last keeps the start of the last character so a trailing
    // separator can be tested.
    for (size_t count = 0; *p != 0 && count < 1024; p = nextChar(p), count++) {
        last = p;
        if (*p != '\\' || p == path) continue;
        size_t n = static_cast<size_t>(p - path);
        if (n > 1023) break;
        std::memcpy(folder, path, n);
        folder[n] = 0;
        if (createFolder(folder, nullptr, 0) != 0) ok = false;
    }
    if (!skipLastName && p != path && !isSeparator(*last)) {
        copyLimited(folder, path, sizeof folder);
        if (createFolder(folder, nullptr, 0) != 0) ok = false;
    }
    return ok;
}

// ':' is allowed only in the first two bytes, as in "C:\x", while "a\b:c" fails. A space just
// before a separator fails too: "dir \x".
bool isNameUsable(const char* name) {
    if (name[0] == 0) return false;
    for (const char* p = name; *p != 0; p = nextChar(p)) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c == ':' && p - name >= 2) return false;
        if (c < 32) return false;
        if (c == ' ' && isSeparator(p[1])) return false;
        if (std::strchr("?*<>|\"", c) != nullptr) return false;
    }
    return true;
}

namespace {

template <typename Ch>
bool needsReplacing(const Ch* name, const Ch* p, bool extended) {
    unsigned c = static_cast<unsigned>(*p);
    if (sizeof(Ch) == 1) c &= 0xFF;
    if (c == '?' || c == '*') return true;
    if (extended && (c == '<' || c == '>' || c == '|' || c == '"' || c < 32)) return true;
    if (c == ':' && p - name >= 2) return true;
    if (c == ' ' && isSeparator(p[1])) return true;
    return false;
}

}  // namespace

// Each offending character becomes '_' in place, so the length does not change: "ab:c?" becomes
// "ab_c_".
void makeNameUsable(char* name, bool extended) {
    for (char* p = name; *p != 0; p = nextChar(p))
        if (needsReplacing<char>(name, p, extended)) *p = '_';
}

void makeNameUsable(WideChar* name, bool extended) {
    for (WideChar* p = name; *p != 0; p++)
        if (needsReplacing<WideChar>(name, p, extended)) *p = '_';
}
