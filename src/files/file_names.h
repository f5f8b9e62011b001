// Operations on a file by its name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/local_time.h"
#include "text/wide_string.h"

// wideName may be nullptr or empty; the wide call is used when it is not.
bool fileExists(const char* name, const WideChar* wideName);
uint32_t getFileAttributes(const char* name, const WideChar* wideName);  // 0xFFFFFFFF on failure
bool setFileAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
// Not 0xFFFFFFFF and the directory bit set.
bool isDirectoryAttribute(uint32_t attributes);
bool deleteByName(const char* name, const WideChar* wideName);
bool renameByName(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo);
// The system's full path into out (1024 bytes); on failure the name is
// copied unless it already is out.
void fullPathName(const char* name, char* out);
void fullPathNameW(const WideChar* name, WideChar* out);
// Sets the given times (year not 0) of a file or folder; a read-only
// attribute is lifted for it and given back.
void setTimesByName(const char* name, const BrokenTime* mtime, const BrokenTime* ctime, const BrokenTime* atime);
