/*
 * Makes arbitrary bytes fit for a terminal or for JSON by walking them one UTF-8 sequence at a
 * time with decodeUtf8. printableText writes controls and invalid bytes as backslash escapes.
 * jsonString builds a quoted literal and replaces invalid bytes with U+FFFD. Both share
 * isC1OrFormatControl, so C1 controls and bidirectional overrides and isolates are escaped in
 * either output.
 */
#include "printable_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogates,
// at most U+10FFFF) with its code point; 0 when the bytes there are not one.
size_t decodeUtf8(const std::string& s, size_t i, uint32_t& code) {
    const uint8_t b = uint8_t(s[i]);
    size_t n;
    uint32_t min;
    if (b < 0x80) {
        code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, code = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, code = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, code = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid. The subtraction cannot wrap because
    // callers pass i < s.size().
    if (s.size() - i < n) return 0;
    for (size_t k = 1; k < n; k++) {
        const uint8_t c = uint8_t(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms fail the min check: E0 80 80 decodes to 0, which is below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

bool isC1OrFormatControl(uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

}  // namespace

std::string printableText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code = 0;
        const size_t n = decodeUtf8(utf8, i, code);
        if (n == 0) {
            // Only the first byte is escaped and decoding restarts at the next byte. So "caf\xE9"
            // prints as caf\xe9, because E9 needs two more bytes that are not there.
            appendEscape(out, "\\x%02x", uint8_t(utf8[i]));
            i++;
            continue;
        }
        if (code < 0x20 || code == 0x7F)
            appendEscape(out, "\\x%02x", code);
        else if (isC1OrFormatControl(code))
            appendEscape(out, "\\u%04x", code);
        else
            out.append(utf8, i, n);
        i += n;
    }
    return out;
}

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code = 0;
        const size_t n = decodeUtf8(utf8, i, code);
        if (n == 0) {
            // Each invalid byte becomes its own U+FFFD, written as that character's three UTF-8
            // bytes.
            out += "\xEF\xBF\xBD";
            i++;
            continue;
        }
        if (code == '"')
            out += "\\\"";
        else if (code == '\\')
            out += "\\\\";
        else if (code < 0x20 || code == 0x7F || isC1OrFormatControl(code))
            appendEscape(out, "\\u%04x", code);
        else
            out.append(utf8, i, n);
        i += n;
    }
    return out + "\"";
}
