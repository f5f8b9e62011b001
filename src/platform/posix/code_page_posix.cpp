// Fixed code pages of the POSIX build: ANSI is Windows-1252, OEM is 437, so
// names convert the same on every machine.
#include <cstring>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/utf8.h"

// Unicode of the bytes 0x80-0xFF. Bytes that 1252 leaves undefined map to
// the same code point, so every byte round-trips.
const uint16_t kCp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

namespace {

// OEM counterpart of kCp1252High, indexed the same way by byte - 0x80.
const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Every code page other than OEM, ANSI included, takes the 1252 table; both converters deal with
// UTF-8 before reaching it.
const uint16_t* highTable(uint32_t codePage) { return codePage == kCodePageOem ? kCp437High : kCp1252High; }

// Bytes below 0x80 are their own code unit; the rest take their entry at b - 0x80.
WideChar byteToWide(const uint16_t* high, uint8_t b) { return b < 0x80 ? b : high[b - 0x80]; }

// Unmappable units become '?', as the system's default character.
char wideToByte(const uint16_t* high, WideChar c) {
    if (c < 0x80) return static_cast<char>(c);
    // A linear search of the 128 entries in which the first match wins: a unit found at index i
    // becomes byte 0x80 + i.
    for (int i = 0; i < 128; i++)
        if (high[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

// UTF-8 decoding for code page 65001: invalid bytes become U+FFFD.
size_t decodeUtf8(const uint8_t* s, size_t n, size_t* used, uint32_t* cp) {
    uint32_t v = 0;
    // A zero length from decodeUtf8Char counts as an invalid sequence: one byte is consumed and
    // U+FFFD stands for it, as it also does for a value above 0x10FFFF; the result is the number
    // of UTF-16 units the code point needs.
    const size_t len = decodeUtf8Char(s, n, &v, false);
    *used = len != 0 ? len : 1;
    *cp = len == 0 || v > 0x10FFFF ? 0xFFFD : v;
    return *cp >= 0x10000 ? 2 : 1;
}

}  // namespace

// Returns the number of units written; an empty source yields 0 without setting an error.
int platformMultiByteToWideN(uint32_t codePage, const char* src, size_t srcBytes, WideChar* dst, size_t dstUnits) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    size_t out = 0;
    if (codePage == kCodePageUtf8) {
        size_t i = 0;
        while (i < srcBytes) {
            size_t used;
            uint32_t cp;
            size_t units = decodeUtf8(s + i, srcBytes - i, &used, &cp);
            // The room is checked for the whole code point before anything is written, so a
            // surrogate pair is never split at the end of dst.
            if (out + units > dstUnits) {
                platformSetLastError(kErrorInsufficientBuffer);
                return 0;
            }
            if (units == 2) {
                // A supplementary code point becomes a pair, e.g. U+1F600: 0xF600 >> 10 = 0x3D
                // gives 0xD83D and the low ten bits 0x200 give 0xDE00 (cp & 0x3FF equals (cp -
                // 0x10000) & 0x3FF).
                dst[out++] = static_cast<WideChar>(0xD800 + ((cp - 0x10000) >> 10));
                dst[out++] = static_cast<WideChar>(0xDC00 + (cp & 0x3FF));
            } else {
                dst[out++] = static_cast<WideChar>(cp);
            }
            i += used;
        }
        return static_cast<int>(out);
    }
    // Single-byte pages turn each byte into exactly one unit, so one size check up front covers
    // the whole loop.
    if (srcBytes > dstUnits) {
        platformSetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    const uint16_t* high = highTable(codePage);
    for (size_t i = 0; i < srcBytes; i++) dst[i] = byteToWide(high, s[i]);
    return static_cast<int>(srcBytes);
}

int platformMultiByteToWide(uint32_t codePage, const char* src, WideChar* dst, size_t dstUnits) {
    // strlen + 1 makes the terminator part of the conversion and of the returned count.
    return platformMultiByteToWideN(codePage, src, std::strlen(src) + 1, dst, dstUnits);
}

int platformWideToMultiByte(uint32_t codePage, const WideChar* src, char* dst, size_t dstSize) {
    size_t out = 0;
    if (codePage == kCodePageUtf8) {
        for (size_t i = 0;; i++) {
            uint32_t c = src[i];
            // A high surrogate pairs only with a following low one; src[i + 1] lies within the
            // string because src[i] is not the terminator.
            if (c >= 0xD800 && c < 0xDC00 && src[i + 1] >= 0xDC00 && src[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
                i++;
            } else if (c >= 0xD800 && c < 0xE000) {
                // A surrogate without its partner is encoded as U+FFFD, three bytes.
                c = 0xFFFD;
            }
            uint8_t buf[4];
            size_t n;
            if (c < 0x80) {
                buf[0] = static_cast<uint8_t>(c);
                n = 1;
            } else if (c < 0x800) {
                buf[0] = static_cast<uint8_t>(0xC0 | c >> 6);
                buf[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
                n = 2;
            } else if (c < 0x10000) {
                buf[0] = static_cast<uint8_t>(0xE0 | c >> 12);
                buf[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
                buf[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
                n = 3;
            } else {
                buf[0] = static_cast<uint8_t>(0xF0 | c >> 18);
                buf[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
                buf[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
                buf[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
                n = 4;
            }
            // A character that does not fit whole fails the call with 0, although the bytes before
            // it are already in dst.
            if (out + n > dstSize) {
                platformSetLastError(kErrorInsufficientBuffer);
                return 0;
            }
            std::memcpy(dst + out, buf, n);
            out += n;
            // The terminator is encoded as a single zero byte and included in the count.
            if (c == 0) return static_cast<int>(out);
        }
    }
    const uint16_t* high = highTable(codePage);
    for (size_t i = 0;; i++) {
        // Checked before every byte, the terminator included; an unmappable unit still takes one
        // byte as '?'.
        if (out >= dstSize) {
            platformSetLastError(kErrorInsufficientBuffer);
            return 0;
        }
        dst[out++] = wideToByte(high, src[i]);
        if (src[i] == 0) return static_cast<int>(out);
    }
}

// The fixed ANSI page is single-byte, so there are no lead bytes and multiByte is false.
void platformAnsiLeadBytes(uint8_t* table256, bool* multiByte) {
    std::memset(table256, 0, 256);
    *multiByte = false;
}

// Fixed 1252 upper-casing, the same on every machine: ASCII letters and 0xE0-0xFE except 0xF7 move
// down by 32, four further bytes map to the partners listed below, and anything else is returned
// unchanged.
char platformUpperChar(char c) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
    switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
    }
}

// Upper case without tables for a few ranges: Latin-1 as in platformUpperChar, 0xFF to 0x178,
// Latin Extended-A pairs, Greek except 0x3C2, and two Cyrillic blocks; any other unit comes back
// unchanged.
WideChar platformUpperWide(WideChar c) {
    if (c >= 'a' && c <= 'z') return static_cast<WideChar>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WideChar>(c - 32);
    if (c == 0xFF) return 0x178;
    // In the first runs the capital sits on the even code, in the second on the odd one, e.g.
    // 0x101 becomes 0x100 and 0x13A becomes 0x139.
    bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && (c & 1)) || (oddUpper && !(c & 1))) return static_cast<WideChar>(c - 1);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<WideChar>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<WideChar>(c - 32);
    // This block sits 80 above its capitals, e.g. 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return static_cast<WideChar>(c - 80);
    return c;
}

int platformCompareNoCase(const char* a, const char* b) {
    // Compares upper-cased bytes as unsigned values and stops at the first difference or the
    // shared terminator, so a prefix sorts first ("AB" < "abc" because 0 < 'C').
    for (;; a++, b++) {
        uint8_t x = static_cast<uint8_t>(platformUpperChar(*a));
        uint8_t y = static_cast<uint8_t>(platformUpperChar(*b));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int platformCompareNoCaseW(const WideChar* a, const WideChar* b) {
    // The same walk over UTF-16 units, upper-cased by platformUpperWide.
    for (;; a++, b++) {
        WideChar x = platformUpperWide(*a);
        WideChar y = platformUpperWide(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}
