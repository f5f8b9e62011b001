// Zero-terminated UTF-16 strings and the small routines the name code needs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wide_char.h"

// Units before the terminator.
size_t wideLength(const WideChar* s);
// Copies up to and including the terminator; returns the position after it.
WideChar* wideCopy(WideChar* dst, const WideChar* src);
// Copies units up to and including the terminator, at most n (at least one);
// no terminator is added when n runs out. Returns the position after the
// last unit written.
WideChar* wideCopyN(WideChar* dst, const WideChar* src, size_t n);
// Copies at most size - 1 units and always terminates (size > 0).
void wideCopyLimited(WideChar* dst, const WideChar* src, size_t size);
// Copies src to the end of dst.
void wideAppend(WideChar* dst, const WideChar* src);
// First / last occurrence of c before the terminator, nullptr when none.
const WideChar* wideFind(const WideChar* s, WideChar c);
WideChar* wideFind(WideChar* s, WideChar c);
const WideChar* wideFindLast(const WideChar* s, WideChar c);
WideChar* wideFindLast(WideChar* s, WideChar c);
// First unit of s that occurs in set, nullptr when none.
const WideChar* wideFindAny(const WideChar* s, const WideChar* set);
// Value of the leading run of ASCII digits (0 when none), modulo 2^32.
uint32_t wideDecimalValue(const WideChar* s);
// Ordinal comparison (<0, 0, >0).
int wideCompare(const WideChar* a, const WideChar* b);
// Comparison ignoring the case of ASCII letters.
int wideCompareNoCaseAscii(const WideChar* a, const WideChar* b);
