// Lists the files that match a mask, and describes one file by its name.
#pragma once
#include <cstdint>

#include "files/local_time.h"
#include "text/wide_string.h"

struct FindData {
    char name[1024];         // with the mask's folder in front
    WideChar wideName[1024]; // empty when the name is plain ASCII
    uint64_t size;
    uint32_t attributes;
    uint32_t dosTime;        // packed MS-DOS time of mtime
    bool isDirectory;
    BrokenTime mtime, ctime, atime;
    char shortName[14];
    uint64_t rawCreation, rawLastAccess, rawLastWrite;
    bool error;              // enumeration failed for another reason than a missing file
};

class FindFile {
public:
    FindFile();
    ~FindFile();
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    // Stores the mask (and the wide mask made from it) and restarts the
    // enumeration.
    void setMask(const char* mask);
    void setMaskWide(const WideChar* mask);
    // Next entry ("." and ".." skipped); false at the end or with no mask.
    bool next(FindData& fd);
    // Describes one file; false for a name with '*' or '?' or a missing file.
    static bool fastFind(const char* name, const WideChar* wideName, FindData& fd);

private:
    void closeSearch();

    char mask_[1024];
    WideChar wideMask_[1024];
    bool firstCall_;
    void* search_;
};
