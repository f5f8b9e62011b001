#include "text_encoding.h"

#include <cstdint>

namespace zampack {

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F; 0 where the byte is unused.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes one character at text[pos]; returns its length, 0 when malformed.
size_t decodeUtf8(const std::string& text, size_t pos, uint32_t& cp) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size() - pos;
    unsigned char b = s[pos];
    size_t len;
    uint32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len) return 0;
    for (size_t i = 1; i < len; i++) {
        if ((s[pos + i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[pos + i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

int windows1252Byte(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; i++)
        if (kHighControls[i] != 0 && kHighControls[i] == cp) return 0x80 + i;
    return -1;
}

}  // namespace

bool isValidUtf8(const std::string& text) {
    uint32_t cp;
    for (size_t pos = 0; pos < text.size();) {
        size_t len = decodeUtf8(text, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string utf8ToWindows1252(const std::string& text, size_t* replaced) {
    if (replaced) *replaced = 0;
    if (!isValidUtf8(text)) return text;
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string out;
    out.reserve(text.size());
    uint32_t cp = 0;
    while (pos < text.size()) {
        pos += decodeUtf8(text, pos, cp);
        int b = windows1252Byte(cp);
        if (b < 0) {
            b = '?';
            if (replaced) ++*replaced;
        }
        out.push_back(char(b));
    }
    return out;
}

}  // namespace zampack
