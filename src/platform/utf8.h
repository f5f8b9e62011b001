// Decoding of one UTF-8 character: the single decoder behind the UTF-8 code
// page of the POSIX layer, the archive's UTF-8 names and zampack's text.
#pragma once
#include <cstddef>
#include <cstdint>

// The length (1 to 4) of the character at s, of which n bytes may be read,
// with its code point in *cp; 0 when the bytes do not form a character: a
// stray continuation byte or 0xF8-0xFF, a sequence cut short by n or by a
// byte that does not continue it. A 0 byte never continues a sequence, so a
// zero-terminated string may pass a generous n. With strict, overlong
// forms, surrogates and values above U+10FFFF count as malformed too.
inline size_t decodeUtf8Char(const uint8_t* s, size_t n, uint32_t* cp, bool strict) {
    if (n == 0) return 0;
    const uint8_t a = s[0];
    size_t len;
    uint32_t v, min;
    if (a < 0x80) {
        *cp = a;
        return 1;
    } else if ((a & 0xE0) == 0xC0) {
        len = 2, v = a & 0x1F, min = 0x80;
    } else if ((a & 0xF0) == 0xE0) {
        len = 3, v = a & 0x0F, min = 0x800;
    } else if ((a & 0xF8) == 0xF0) {
        len = 4, v = a & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (size_t i = 1; i < len; i++) {
        if (i >= n || (s[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (s[i] & 0x3F);
    }
    if (strict && (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))) return 0;
    *cp = v;
    return len;
}
