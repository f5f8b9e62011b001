// The one file object through which the module reads and writes files. It
// wraps one system handle, keeps the narrow and wide names, and turns
// failures into the module's messages and exit codes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/local_time.h"
#include "platform/file_system.h"
#include "text/wide_string.h"

enum DiskFileError : uint32_t { NoFileError = 0, FileMissing = 1, FileReadFailed = 2 };

class DiskFile {
public:
    DiskFile();
    // An open file created here is deleted, any other closed.
    ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // wideName may be nullptr or empty. Sharing is read+write when openShared
    // or shared, else read only.
    bool open(const char* fileName, const WideChar* wideFileName, bool forUpdate = false, bool shared = false);
    // open for reading; "Cannot open %s" on failure.
    bool openOrReport(const char* fileName, const WideChar* wideFileName);
    // Creates or truncates the file for reading and writing, read sharing.
    bool create(const char* fileName, const WideChar* wideFileName);
    // create, but only where nothing stands under the name yet.
    bool createNew(const char* fileName, const WideChar* wideFileName);
    // create; on failure exit code 9 and "Cannot create %s".
    bool createOrReport(const char* fileName, const WideChar* wideFileName);
    // Every call counts in closeCount. A failed close with reportErrors is fatal.
    bool close();
    // Closes, then deletes by name when mayDelete.
    bool deleteFile();

    // Nothing for size 0; a failure with reportErrors asks Retry/Cancel.
    void write(const void* data, size_t size);
    // Bytes read, or -1 (only without reportErrors; with it a failure is fatal).
    int read(void* data, size_t size);
    // 0 when no byte could be read.
    uint8_t readOneByte();
    // method: kSeekSet, kSeekCur, kSeekEnd (platform/file_system.h).
    void seek(int64_t position, int method);
    int64_t tell();
    int64_t fileLength();
    // Sets the length and seeks back to 0.
    void setLength(int64_t size);
    // Ends the file at the current position.
    bool truncate();
    // Sets the times whose pointer is given and whose year is not 0.
    void setTimes(const BrokenTime* mtime, const BrokenTime* ctime, const BrokenTime* atime);
    bool setAttributesByName(uint32_t attributes);
    bool isDevice();
    bool isOpen() const { return handle != kInvalidFile; }

    // Run by the fatal path: every registered file leaves the error-reporting
    // mode and is deleted when created here, else closed.
    static bool closeAll();

    FileHandle handle;
    bool lastWasWrite;
    bool createdHere;
    bool mayDelete;
    bool reportErrors;
    bool noSequentialHint;
    bool openShared;
    char name[1024];
    WideChar wideName[1024];
    uint32_t errorKind;  // DiskFileError
    uint32_t closeCount;

private:
    void storeNames(const char* fileName, const WideChar* wideFileName);
    // Takes a freshly created handle over (false for an invalid one).
    bool adoptCreated(FileHandle h, const char* fileName, const WideChar* wideFileName);
};

// Sets the given times (those whose year is not 0) on an open handle.
void setHandleTimes(FileHandle handle, const BrokenTime* mtime, const BrokenTime* ctime, const BrokenTime* atime);

// Slots of the table of open files.
const int kOpenFileSlots = 256;
