/*
 * Converts characters between the ANSI and OEM code pages, wide text, UTF-8 and little-endian
 * UTF-16 bytes. It also provides character searches that step with nextChar. The code-page
 * functions go through the platform layer, and the OEM/ANSI pair shares one helper that converts
 * through wide text in fixed buffers.
 */
#include "text/char_conv.h"

#include <cstring>

#include "platform/code_page.h"
#include "platform/utf8.h"

uint8_t leadByteTable[257];

void buildLeadByteTable() {
    bool multiByte = false;
    platformAnsiLeadBytes(leadByteTable, &multiByte);
    // The entry after the 256 byte entries records whether the ANSI code page has lead bytes at
    // all.
    leadByteTable[256] = multiByte ? 1 : 0;
}

bool wideToAnsi(const WideChar* src, char* dst, size_t dstSize) {
    return platformWideToMultiByte(kCodePageAnsi, src, dst, dstSize) != 0;
}

bool ansiToWide(const char* src, WideChar* dst, size_t dstUnits) {
    return platformMultiByteToWide(kCodePageAnsi, src, dst, dstUnits) != 0;
}

uint8_t* wideToUtf16Bytes(const WideChar* src, uint8_t* dst, size_t units) {
    for (size_t i = 0; i < units; i++) {
        dst[2 * i] = static_cast<uint8_t>(src[i] & 0xFF);
        dst[2 * i + 1] = static_cast<uint8_t>(src[i] >> 8);
        // The terminator is copied too and stops the copy; without one, exactly units characters
        // are written.
        if (src[i] == 0) break;
    }
    return dst;
}

WideChar* utf16BytesToWide(const uint8_t* src, WideChar* dst, size_t units) {
    for (size_t i = 0; i < units; i++) {
        dst[i] = static_cast<WideChar>(src[2 * i] | src[2 * i + 1] << 8);
        if (dst[i] == 0) break;
    }
    return dst;
}

const char* utf8ToWide(const char* src, WideChar* dst, size_t capacity) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    // With capacity 0 nothing is written, not even a terminator.
    size_t free = capacity > 0 ? capacity - 1 : 0;  // one unit kept for the terminator
    size_t out = 0;
    for (;;) {
        if (s[0] == 0) break;
        uint32_t cp;
        // A 0 terminator is no continuation byte, so this never reads past it.
        const size_t len = decodeUtf8Char(s, 4, &cp, false);
        if (len == 0) {
            s++;  // a stray or incomplete sequence ends the name
            break;
        }
        size_t need = cp >= 0x10000 ? 2 : 1;
        // A code point that is too large, or one that no longer fits, ends the conversion. Its
        // bytes are still skipped, so the returned pointer lies past them.
        if (cp > 0x10FFFF || need > free - out) {
            s += len;
            break;
        }
        if (need == 2) {
            // Code points from 0x10000 become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
            dst[out++] = static_cast<WideChar>(0xD800 + ((cp - 0x10000) >> 10));
            dst[out++] = static_cast<WideChar>(0xDC00 + (cp & 0x3FF));
        } else {
            dst[out++] = static_cast<WideChar>(cp);
        }
        s += len;
    }
    if (capacity > 0) dst[out] = 0;
    return reinterpret_cast<const char*>(s);
}

const char* findChar(const char* s, char c) {
    const char* p = s;
    for (; *p != 0; p = nextChar(p))
        if (*p == c) return p;
    // Searching for 0 returns the terminator's position instead of nullptr.
    return c == 0 ? p : nullptr;
}

char* findChar(char* s, char c) { return const_cast<char*>(findChar(static_cast<const char*>(s), c)); }

const char* findLastChar(const char* s, char c) {
    const char* found = nullptr;
    const char* p = s;
    for (; *p != 0; p = nextChar(p))
        if (*p == c) found = p;
    return c == 0 ? p : found;
}

char* findLastChar(char* s, char c) { return const_cast<char*>(findLastChar(static_cast<const char*>(s), c)); }

namespace {

void convertCodePage(uint32_t from, uint32_t to, const char* src, char* dst, size_t dstSize) {
    if (dstSize == 0) return;
    WideChar wide[1024];
    char narrow[1024];
    size_t n = std::strlen(src);
    // Input beyond 1023 bytes is cut before conversion, and the result is cut again to dstSize -
    // 1.
    if (n > 1023) n = 1023;
    int units = platformMultiByteToWideN(from, src, n, wide, 1023);
    wide[units > 0 ? units : 0] = 0;
    // A failed conversion yields an empty dst rather than leaving it as it was.
    if (platformWideToMultiByte(to, wide, narrow, sizeof narrow) == 0) narrow[0] = 0;
    size_t len = std::strlen(narrow);
    if (len > dstSize - 1) len = dstSize - 1;
    std::memmove(dst, narrow, len);
    dst[len] = 0;
}

}  // namespace

void oemToAnsi(const char* src, char* dst, size_t dstSize) { convertCodePage(kCodePageOem, kCodePageAnsi, src, dst, dstSize); }

void ansiToOem(const char* src, char* dst, size_t dstSize) { convertCodePage(kCodePageAnsi, kCodePageOem, src, dst, dstSize); }

const char* oemToAnsiStatic(const char* src) {
    // Returns one shared buffer, so each call overwrites the previous result.
    static char buffer[1024];
    oemToAnsi(src, buffer, sizeof buffer);
    return buffer;
}
