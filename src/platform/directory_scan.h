// Folder enumeration with a mask ('*' and '?' in the name part).
#pragma once
#include <cstdint>

#include "platform/file_system.h"

struct PlatformFindData {
    uint32_t attributes;
    uint64_t size;
    PlatformFileTimes times;
    char name[1024];           // narrow (ANSI) name, empty when it does not convert
    WideChar wideName[1024];   // wide name
    char shortName[14];        // 8.3 name, empty when there is none
};

using FindHandle = void*;

// Starts the enumeration; nullptr when nothing matches or on failure
// (platformLastError(): kErrorFileNotFound / kErrorPathNotFound / kErrorNoMoreFiles
// for "nothing there"). The first entry is in *out.
FindHandle platformFindFirst(const char* mask, const WideChar* wideMask, PlatformFindData* out);
// Next entry; false at the end (kErrorNoMoreFiles) or on failure.
bool platformFindNext(FindHandle h, PlatformFindData* out);
void platformFindClose(FindHandle h);
