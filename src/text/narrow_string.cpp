/*
 * Bounded copy, ASCII test and case-ignoring comparisons over zero-terminated strings; case
 * handling comes from the platform's upper-case and comparison routines.
 */
#include "text/narrow_string.h"

#include <cstring>

#include "platform/code_page.h"

void copyLimited(char* out, const char* src, size_t size) {
    if (size == 0) return;
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    // memmove, so out may overlap src.
    std::memmove(out, src, n);
    out[n] = 0;
}

bool isPlainAscii(const char* s) {
    for (; *s != 0; s++) {
        uint8_t c = static_cast<uint8_t>(*s);
        // Control bytes below 32 and bytes above 127 fail; 127 itself passes.
        if (c < 32 || c > 127) return false;
    }
    return true;
}

bool isPlainAscii(const WideChar* s) {
    for (; *s != 0; s++)
        if (*s < 32 || *s > 127) return false;
    return true;
}

char upperCaseChar(char c) { return c == 'i' ? 'I' : platformUpperChar(c); }

int compareNoCase(const char* a, const char* b) { return platformCompareNoCase(a, b); }

int compareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        uint8_t x = static_cast<uint8_t>(upperCaseChar(a[i]));
        uint8_t y = static_cast<uint8_t>(upperCaseChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // Two equal zeros mean both strings ended within the first n bytes.
        if (x == 0) return 0;
    }
    return 0;
}
