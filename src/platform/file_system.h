// Files, folders, attributes and times of the operating system. Names come as
// a narrow name in the ANSI code page and an optional wide name: the wide
// call is used when a non-empty wide name is given, else the narrow one.
// Failures return false / -1 / kInvalidFile and leave the system error for
// platformLastError().
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wide_char.h"

// System error numbers the callers look at.
enum PlatformError : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorNoMoreFiles = 18,
    kErrorWriteProtect = 19,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorHandleDiskFull = 39,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorDirNotEmpty = 145,
    kErrorAlreadyExists = 183,
    kErrorFilenameTooLong = 206,
};

// File attribute bits.
enum FileAttribute : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
};
const uint32_t kInvalidAttributes = 0xFFFFFFFFu;

using FileHandle = intptr_t;
const FileHandle kInvalidFile = -1;

enum OpenMode : uint32_t {
    kOpenRead = 0x01,          // read access
    kOpenWrite = 0x02,         // write access
    kShareRead = 0x04,         // others may read
    kShareWrite = 0x08,        // others may write
    kSequentialHint = 0x10,    // sequential-scan hint
    kBackupSemantics = 0x20,   // folders can be opened too (for setting times)
};
enum SeekMethod : int { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// Windows file times: 100 ns units since 1601-01-01.
struct PlatformFileTimes {
    uint64_t creation, lastAccess, lastWrite;
};

// Opens an existing file.
FileHandle platformOpenFile(const char* name, const WideChar* wideName, uint32_t mode);
// Creates the file or truncates an existing one (read/write access).
FileHandle platformCreateFile(const char* name, const WideChar* wideName, uint32_t mode);
// Creates the file only where nothing stands under the name (read/write
// access); anything there, a link included, makes it fail.
FileHandle platformCreateNewFile(const char* name, const WideChar* wideName, uint32_t mode);
// Bytes read (0 at the end), or -1 on failure.
int64_t platformRead(FileHandle f, void* data, size_t size);
// One system write; *written gets the bytes that went out, also on failure.
bool platformWrite(FileHandle f, const void* data, size_t size, size_t* written);
bool platformSeek(FileHandle f, int64_t offset, int method);
int64_t platformTell(FileHandle f);  // -1 on failure
bool platformTruncate(FileHandle f);  // ends the file at the current position
bool platformClose(FileHandle f);
// Sets the times whose pointer is not null.
bool platformSetFileTimes(FileHandle f, const uint64_t* creation, const uint64_t* lastAccess,
                          const uint64_t* lastWrite);
bool platformGetFileTimes(FileHandle f, PlatformFileTimes* times);
// A character device or a pipe.
bool platformIsDevice(FileHandle f);
// What tells one file from another whatever name it is reached by: the
// device (volume serial number) and the file's number on it. False when the
// system gives none.
bool platformFileIdentity(FileHandle f, uint64_t* device, uint64_t* index);
FileHandle platformStandardHandle(int which);  // 0 input, 1 output, 2 error

bool platformDeleteFile(const char* name, const WideChar* wideName);
bool platformRenameFile(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo);
bool platformCreateFolder(const char* name, const WideChar* wideName);
bool platformRemoveFolder(const char* name, const WideChar* wideName);
// Deletes a folder with everything in it (links are removed, never followed),
// or a single file; no question is asked. False when anything stayed.
bool platformDeleteTree(const char* name);
// Has the system delete the file at its next restart (NT family; fails
// elsewhere and without the rights for it).
bool platformDeleteAtRestart(const char* name);
uint32_t platformGetAttributes(const char* name, const WideChar* wideName);  // kInvalidAttributes on failure
bool platformSetAttributes(const char* name, const WideChar* wideName, uint32_t attributes);

// Full path name into out (size bytes / units); false on failure or overflow.
bool platformFullPathName(const char* name, char* out, size_t size);
bool platformFullPathNameW(const WideChar* name, WideChar* out, size_t size);
bool platformCurrentFolder(char* out, size_t size);
bool platformSetCurrentFolder(const char* name, const WideChar* wideName);
// Folder for temporary files, with a trailing separator.
bool platformTempFolder(char* out, size_t size);

// True when the wide system calls are available (always on NT and POSIX).
bool platformHasWideCalls();

// Broken-down time as the system gives it (fields of SYSTEMTIME).
struct PlatformSystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
bool platformFileTimeToSystemTime(uint64_t fileTime, PlatformSystemTime* out);
bool platformSystemTimeToFileTime(const PlatformSystemTime* in, uint64_t* fileTime);
// Between UTC and the process's local time.
bool platformFileTimeToLocal(uint64_t utc, uint64_t* local);
bool platformLocalToFileTime(uint64_t local, uint64_t* utc);
uint64_t platformCurrentFileTime();  // UTC now
