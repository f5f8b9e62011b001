#include "text_encoding.h"

#include <cstdint>

#include "platform/code_page.h"
#include "platform/utf8.h"

namespace zampack {

namespace {

// Decodes one character at text[pos]; returns its length, 0 when malformed.
size_t decodeUtf8(const std::string& text, size_t pos, uint32_t& cp) {
    return decodeUtf8Char(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos, &cp, true);
}

// The byte of cp in Windows-1252, -1 when it has none. The bytes that 1252
// leaves undefined (they map to themselves in the code page table) are not
// used for text.
int windows1252Byte(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; i++)
        if (kCp1252High[i] == cp && cp != uint32_t(0x80 + i)) return 0x80 + i;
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

std::string windows1252ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char b : text) {
        uint32_t cp = b < 0x80 ? b : kCp1252High[b - 0x80];
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace zampack
