// Code pages through the system's own tables.
#include <windows.h>

#include "platform/code_page.h"

namespace {

// Turns the platform's ANSI and OEM ids into the active system code pages; any other value passes
// through as a Windows code page number.
UINT systemCodePage(uint32_t codePage) {
    switch (codePage) {
    case kCodePageAnsi: return CP_ACP;
    case kCodePageOem: return CP_OEMCP;
    default: return codePage;
    }
}

}  // namespace

int platformMultiByteToWide(uint32_t codePage, const char* src, WideChar* dst, size_t dstUnits) {
    // A length of -1 converts through the terminator, so the count includes it; 0 means failure or
    // a buffer that is too small.
    return MultiByteToWideChar(systemCodePage(codePage), 0, src, -1, reinterpret_cast<LPWSTR>(dst),
                               static_cast<int>(dstUnits));
}

int platformMultiByteToWideN(uint32_t codePage, const char* src, size_t srcBytes, WideChar* dst, size_t dstUnits) {
    // MultiByteToWideChar fails on empty input, so an empty span returns 0 at once; this count has
    // no terminator.
    if (srcBytes == 0) return 0;
    return MultiByteToWideChar(systemCodePage(codePage), 0, src, static_cast<int>(srcBytes),
                               reinterpret_cast<LPWSTR>(dst), static_cast<int>(dstUnits));
}

int platformWideToMultiByte(uint32_t codePage, const WideChar* src, char* dst, size_t dstSize) {
    return WideCharToMultiByte(systemCodePage(codePage), 0, reinterpret_cast<LPCWSTR>(src), -1, dst,
                               static_cast<int>(dstSize), nullptr, nullptr);
}

void platformAnsiLeadBytes(uint8_t* table256, bool* multiByte) {
    // Holds 1 for each byte that the ANSI code page uses as a double-byte lead.
    for (int i = 0; i < 256; i++) table256[i] = IsDBCSLeadByte(static_cast<BYTE>(i)) ? 1 : 0;
    CPINFO info;
    *multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
}

char platformUpperChar(char c) {
    char buf[1] = {c};
    CharUpperBuffA(buf, 1);
    return buf[0];
}

WideChar platformUpperWide(WideChar c) {
    WCHAR buf[1] = {static_cast<WCHAR>(c)};
    CharUpperBuffW(buf, 1);
    return static_cast<WideChar>(buf[0]);
}

int platformCompareNoCase(const char* a, const char* b) {
    // CompareStringA returns 1, 2 or 3 for less, equal or greater, so the result is -1, 0 or 1; a
    // failed call returns 0, which gives -2.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - CSTR_EQUAL;
}

int platformCompareNoCaseW(const WideChar* a, const WideChar* b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, reinterpret_cast<LPCWSTR>(a), -1,
                          reinterpret_cast<LPCWSTR>(b), -1) -
           CSTR_EQUAL;
}
