// Code pages of the system: the ANSI and OEM tables, multi-byte conversion,
// lead bytes and locale-aware case. On POSIX the ANSI code page is
// Windows-1252 and the OEM code page is 437, fixed in the program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wide_char.h"

enum CodePage : uint32_t { kCodePageAnsi = 0, kCodePageOem = 1, kCodePageUtf8 = 65001 };

// Like MultiByteToWideChar / WideCharToMultiByte with srcLength -1 (the
// terminator is converted too): units / bytes written including the
// terminator, 0 on failure (output too small: kErrorInsufficientBuffer).
int platformMultiByteToWide(uint32_t codePage, const char* src, WideChar* dst, size_t dstUnits);
int platformWideToMultiByte(uint32_t codePage, const WideChar* src, char* dst, size_t dstSize);
// Byte lengths for counted conversion (no terminator handling).
int platformMultiByteToWideN(uint32_t codePage, const char* src, size_t srcBytes, WideChar* dst, size_t dstUnits);

// Lead bytes of the ANSI code page (256 entries) and whether its maximum
// character size is above one byte.
void platformAnsiLeadBytes(uint8_t* table256, bool* multiByte);

// Upper case of one ANSI character by the user's locale.
char platformUpperChar(char c);
// Upper case of one UTF-16 unit.
WideChar platformUpperWide(WideChar c);
// Locale-aware case-insensitive comparison of narrow / wide strings (<0, 0, >0).
int platformCompareNoCase(const char* a, const char* b);
int platformCompareNoCaseW(const WideChar* a, const WideChar* b);

#ifndef _WIN32
// The POSIX build's fixed ANSI code page: Unicode of the Windows-1252 bytes
// 0x80-0xFF, where a byte that 1252 leaves undefined maps to the same value.
extern const uint16_t kCp1252High[128];
#endif
