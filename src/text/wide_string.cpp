/*
 * Helpers on zero-terminated WideChar arrays, unit by unit and without any locale: comparisons use
 * raw unit values, and case folding covers only a to z.
 */
#include "text/wide_string.h"

size_t wideLength(const WideChar* s) {
    size_t n = 0;
    while (s[n] != 0) n++;
    return n;
}

WideChar* wideCopy(WideChar* dst, const WideChar* src) {
    while ((*dst++ = *src++) != 0) {
    }
    return dst;
}

WideChar* wideCopyN(WideChar* dst, const WideChar* src, size_t n) {
    // An n of 0 is treated as 1, so at least one unit is always copied.
    if (n == 0) n = 1;
    do {
        n--;
        if ((*dst++ = *src++) == 0) break;
    } while (n > 0);
    return dst;
}

void wideCopyLimited(WideChar* dst, const WideChar* src, size_t size) {
    if (size == 0) return;
    size_t i = 0;
    // With size 3, "abcd" gives "ab" and the terminator.
    for (; i + 1 < size && src[i] != 0; i++) dst[i] = src[i];
    dst[i] = 0;
}

// dst must already be terminated and have room for src after its end.
void wideAppend(WideChar* dst, const WideChar* src) { wideCopy(dst + wideLength(dst), src); }

const WideChar* wideFind(const WideChar* s, WideChar c) {
    for (; *s != 0; s++)
        if (*s == c) return s;
    return nullptr;
}

WideChar* wideFind(WideChar* s, WideChar c) {
    return const_cast<WideChar*>(wideFind(static_cast<const WideChar*>(s), c));
}

const WideChar* wideFindLast(const WideChar* s, WideChar c) {
    const WideChar* found = nullptr;
    for (; *s != 0; s++)
        if (*s == c) found = s;
    return found;
}

WideChar* wideFindLast(WideChar* s, WideChar c) {
    return const_cast<WideChar*>(wideFindLast(static_cast<const WideChar*>(s), c));
}

const WideChar* wideFindAny(const WideChar* s, const WideChar* set) {
    for (; *s != 0; s++)
        if (wideFind(set, *s) != nullptr) return s;
    return nullptr;
}

uint32_t wideDecimalValue(const WideChar* s) {
    uint32_t value = 0;
    // The value is unsigned, so long digit runs wrap instead of overflowing.
    for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + (*s - '0');
    return value;
}

int wideCompare(const WideChar* a, const WideChar* b) {
    for (; *a == *b; a++, b++)
        if (*a == 0) return 0;
    // The first differing unit decides, by its numeric value.
    return *a < *b ? -1 : 1;
}

int wideCompareNoCaseAscii(const WideChar* a, const WideChar* b) {
    for (;; a++, b++) {
        // Subtracting 32 maps a to z onto A to Z; every other unit, including non-ASCII letters,
        // is compared as it stands.
        WideChar x = (*a >= 'a' && *a <= 'z') ? static_cast<WideChar>(*a - 32) : *a;
        WideChar y = (*b >= 'a' && *b <= 'z') ? static_cast<WideChar>(*b - 32) : *b;
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}
