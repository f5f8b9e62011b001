// Small operations on names and paths: name parts, neutralising archived
// paths, creating folder chains, usable names. Narrow names walk whole
// characters of the ANSI code page; '\' and '/' both separate.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/narrow_string.h"
#include "text/wide_string.h"

inline bool isSeparator(int c) { return c == '\\' || c == '/'; }

// After the last separator; without one, 2 for "X:name", else the start.
const char* pointToName(const char* path);
char* pointToName(char* path);
const WideChar* pointToName(const WideChar* path);
WideChar* pointToName(WideChar* path);
// Position of the last character (the start for an empty string).
const char* pointToLastChar(const char* s);
char* pointToLastChar(char* s);
// Last '.' of the name part, nullptr when none.
const char* getExtension(const char* name);
char* getExtension(char* name);
const WideChar* getExtension(const WideChar* name);
// The extension (without '.') equals ext, case-insensitively.
bool hasExtension(const char* name, const char* ext);
bool hasExtension(const WideChar* name, const char* ext);
// The wide name when not empty, else the narrow one, holds '*' or '?'.
bool isWildcard(const char* name, const WideChar* wideName);
// The path without its name part, at most size - 1 bytes.
void getFilePath(const char* path, char* out, size_t size);
void getFilePath(const WideChar* path, WideChar* out, size_t size);
// Cuts the name part off in place (see the rule for roots).
void removeNameFromPath(char* path);
void removeNameFromPath(WideChar* path);
bool isDriveLetter(const char* path);
bool isDriveLetter(const WideChar* path);
// "X:\" or "\\server\share\" (out: 1024 bytes), else empty.
void getPathRoot(const char* path, char* out);
// '/' -> '\'; out nullptr: in place; over-long: empty output.
void toBackslashes(const char* src, char* out, size_t size);
void toBackslashes(WideChar* path);
// Number after the last ';' (narrow name first, else wide); with cut the ';'
// ends the string.
uint32_t splitVersionSuffix(char* name, WideChar* wideName, bool cut);
// Where the usable name begins after drive letters, network prefixes,
// "..\" steps and leading separators and dots are dropped; with
// out (1024 bytes / units) a copy of it.
const char* stripArchivedPath(const char* src, char* out = nullptr);
const WideChar* stripArchivedPath(const WideChar* src, WideChar* out = nullptr);

// 0 done, 2 path not found, 1 other failure.
int createFolder(const char* name, const WideChar* wideName, uint32_t attributes);
// Creates every folder of the chain; false when any creation failed
// (an existing folder counts as a failure: a hint only).
bool createPath(const char* path, const WideChar* widePath, bool skipLastName);

bool isNameUsable(const char* name);
void makeNameUsable(char* name, bool extended);
void makeNameUsable(WideChar* name, bool extended);
