// Small routines on zero-terminated narrow (ANSI code page) strings: bounded
// copies, the plain-ASCII test and the comparisons that ignore case the way
// the system does.
#pragma once
#include <cstddef>

#include "platform/wide_char.h"

// At most size - 1 bytes, terminated (size > 0).
void copyLimited(char* out, const char* src, size_t size);
// Every character between 32 and 127.
bool isPlainAscii(const char* s);
bool isPlainAscii(const WideChar* s);

// 'i' -> 'I', then the locale's upper case.
char upperCaseChar(char c);
// Locale-aware, case ignored (<0, 0, >0).
int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, size_t n);
