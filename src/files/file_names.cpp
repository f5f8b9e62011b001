/*
 * Name-based wrappers over the platform file-system calls, plus full-path expansion that falls
 * back to the given name, and a time setter that opens the file by name and lifts a read-only
 * attribute while it does so.
 */
#include "files/file_names.h"

#include <cstring>

#include "files/disk_file.h"
#include "files/path_names.h"
#include "platform/file_system.h"

bool fileExists(const char* name, const WideChar* wideName) {
    // A name counts as existing whenever its attributes can be read, so directories count too.
    return platformGetAttributes(name, wideName) != kInvalidAttributes;
}

uint32_t getFileAttributes(const char* name, const WideChar* wideName) {
    return platformGetAttributes(name, wideName);
}

bool setFileAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
    return platformSetAttributes(name, wideName, attributes);
}

bool isDirectoryAttribute(uint32_t attributes) {
    // The invalid attribute value is ruled out before the directory bit is tested.
    return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}

bool deleteByName(const char* name, const WideChar* wideName) { return platformDeleteFile(name, wideName); }

bool renameByName(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo) {
    return platformRenameFile(from, wideFrom, to, wideTo);
}

void fullPathName(const char* name, char* out) {
    char full[1024];
    // When expansion fails, out gets the name cut to 1024 characters, or is left as it is when it
    // already holds the name.
    if (platformFullPathName(name, full, sizeof full))
        std::memcpy(out, full, std::strlen(full) + 1);
    else if (name != out)
        copyLimited(out, name, 1024);
}

void fullPathNameW(const WideChar* name, WideChar* out) {
    WideChar full[1024];
    if (platformFullPathNameW(name, full, 1024))
        wideCopy(out, full);
    else if (name != out)
        wideCopyLimited(out, name, 1024);
}

void setTimesByName(const char* name, const BrokenTime* mtime, const BrokenTime* ctime, const BrokenTime* atime) {
    // Times are set only where the platform has wide calls; elsewhere the call does nothing.
    if (!platformHasWideCalls()) return;
    uint32_t attributes = platformGetAttributes(name, nullptr);
    // A read-only file cannot be opened for writing, so that attribute is dropped for the open and
    // the original attributes are restored afterwards.
    bool lifted = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0;
    if (lifted) platformSetAttributes(name, nullptr, 0);
    // Backup semantics let a directory be opened on Windows as well, so directories get their
    // times too.
    FileHandle h = platformOpenFile(name, nullptr, kOpenWrite | kShareRead | kShareWrite | kBackupSemantics);
    if (h != kInvalidFile) {
        setHandleTimes(h, mtime, ctime, atime);
        platformClose(h);
    }
    if (lifted) platformSetAttributes(name, nullptr, attributes);
}
