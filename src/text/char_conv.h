// Conversions between the ANSI code page, UTF-16, little-endian UTF-16 bytes
// and UTF-8, and the lead-byte-aware walks over narrow strings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/wide_string.h"

// Entries 0-255: 1 when the byte is a lead byte of the ANSI code page;
// entry 256: 1 when the code page has characters of more than one byte.
// Zero (single-byte) until buildLeadByteTable runs.
extern uint8_t leadByteTable[257];
void buildLeadByteTable();

// Whole string including its terminator through the system's ANSI code page;
// false when the conversion fails (for example when the output is too small).
bool wideToAnsi(const WideChar* src, char* dst, size_t dstSize);
bool ansiToWide(const char* src, WideChar* dst, size_t dstUnits);

// Each unit as two bytes, low byte first; stops after the 0 unit or after
// `units` units. Returns dst.
uint8_t* wideToUtf16Bytes(const WideChar* src, uint8_t* dst, size_t units);
// Little-endian pairs into units; stops after the 0 unit or after `units`.
WideChar* utf16BytesToWide(const uint8_t* src, WideChar* dst, size_t units);

// Decodes UTF-8 into at most capacity units (one kept for the terminator);
// always terminates (capacity > 0). Returns the position in src where
// decoding ended: the 0 byte, or just after the offending lead byte.
const char* utf8ToWide(const char* src, WideChar* dst, size_t capacity);

// 2 bytes on after a lead byte (unless the next byte is the terminator), else 1.
inline const char* nextChar(const char* p) {
    return p + ((leadByteTable[static_cast<uint8_t>(*p)] && p[1] != 0) ? 2 : 1);
}
inline char* nextChar(char* p) { return const_cast<char*>(nextChar(static_cast<const char*>(p))); }

// First / last byte equal to c that is not the trail byte of a double-byte
// character; nullptr when none (c == 0 finds the terminator).
const char* findChar(const char* s, char c);
char* findChar(char* s, char c);
const char* findLastChar(const char* s, char c);
char* findLastChar(char* s, char c);

// OEM <-> ANSI code page, in place when dst == src, at most dstSize - 1 bytes.
void oemToAnsi(const char* src, char* dst, size_t dstSize);
void ansiToOem(const char* src, char* dst, size_t dstSize);
// Into one static buffer of 1024 bytes (for names inside messages).
const char* oemToAnsiStatic(const char* src);
