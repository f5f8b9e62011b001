/*
 * DiskFile wraps one platform handle with its narrow and wide names. Each successful open or
 * create registers the object in gOpenFiles, and close takes it out again, so closeAll can delete
 * output created here and close everything else when the run stops on a fatal error. Failures go
 * to the fatal handlers or to a retry prompt unless reportErrors is false, which closeAll sets
 * before closing. fileLength keeps the current position through PositionGuard, and seek turns
 * negative relative offsets into absolute ones.
 */
#include "files/disk_file.h"

#include <cstring>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "files/position_guard.h"
#include "platform/platform.h"
#include "text/char_conv.h"

namespace {

// Files a fatal error must deal with: an output file that is being written
// when the run ends abnormally is deleted through this table.
DiskFile* gOpenFiles[kOpenFileSlots];
// True only while closeAll walks the table, which clears the slots of files it dealt with by
// itself.
bool gClosingAll = false;

void closeAllOnFatalStop() { DiskFile::closeAll(); }

// Registering twice keeps a single slot; when all 256 slots are taken the file is not tracked and
// closeAll cannot reach it.
void registerOpen(DiskFile* f) {
    // The fatal path lives below the files; it learns of them here.
    setFatalCleanup(closeAllOnFatalStop);
    int freeSlot = -1;
    for (int i = 0; i < kOpenFileSlots; i++) {
        if (gOpenFiles[i] == f) return;
        if (gOpenFiles[i] == nullptr && freeSlot < 0) freeSlot = i;
    }
    if (freeSlot >= 0) gOpenFiles[freeSlot] = f;
}

void unregisterOpen(DiskFile* f) {
    // Every slot that holds f is cleared.
    for (int i = 0; i < kOpenFileSlots; i++)
        if (gOpenFiles[i] == f) gOpenFiles[i] = nullptr;
}

}  // namespace

DiskFile::DiskFile()
    : handle(kInvalidFile),
      lastWasWrite(false),
      createdHere(false),
      mayDelete(true),
      reportErrors(true),
      noSequentialHint(false),
      openShared(false),
      errorKind(NoFileError),
      closeCount(0) {
    name[0] = 0;
    wideName[0] = 0;
}

DiskFile::~DiskFile() {
    // A file never opened or already closed needs nothing, so a file closed before destruction is
    // never deleted here.
    if (handle == kInvalidFile) return;
    // Still open and created here means unfinished output, which is removed.
    if (createdHere)
        deleteFile();
    else
        close();
}

// The arguments may be this object's own buffers, so copying is skipped for them; a narrow name is
// cut to 1023 characters, and with only a wide name the narrow one is converted to ANSI, or left
// empty if the conversion fails.
void DiskFile::storeNames(const char* fileName, const WideChar* wideFileName) {
    bool hasWide = wideFileName != nullptr && wideFileName[0] != 0;
    if (hasWide && wideFileName != wideName)
        wideCopyLimited(wideName, wideFileName, 1024);
    else if (!hasWide)
        wideName[0] = 0;
    if (fileName != nullptr && fileName[0] != 0) {
        if (fileName != name) {
            size_t n = std::strlen(fileName);
            if (n > sizeof name - 1) n = sizeof name - 1;
            std::memmove(name, fileName, n);
            name[n] = 0;
        }
    } else if (hasWide) {
        if (!wideToAnsi(wideName, name, sizeof name)) name[0] = 0;
    } else {
        name[0] = 0;
    }
}

bool DiskFile::open(const char* fileName, const WideChar* wideFileName, bool forUpdate, bool shared) {
    uint32_t mode = kOpenRead | kShareRead;
    if (forUpdate) mode |= kOpenWrite;
    if (openShared || shared) mode |= kShareWrite;
    if (!noSequentialHint) mode |= kSequentialHint;
    FileHandle h = platformOpenFile(fileName, wideFileName, mode);
    if (h == kInvalidFile) {
        // Only a missing file is told apart; any other open failure leaves NoFileError.
        errorKind = platformLastError() == kErrorFileNotFound ? FileMissing : NoFileError;
        return false;
    }
    handle = h;
    errorKind = NoFileError;
    // An opened file is not treated as created here, so neither the destructor nor closeAll
    // deletes it.
    createdHere = false;
    storeNames(fileName, wideFileName);
    registerOpen(this);
    return true;
}

bool DiskFile::openOrReport(const char* fileName, const WideChar* wideFileName) {
    if (open(fileName, wideFileName)) return true;
    reportOpenError(fileName);
    return false;
}

bool DiskFile::create(const char* fileName, const WideChar* wideFileName) {
    return adoptCreated(platformCreateFile(fileName, wideFileName, kOpenRead | kOpenWrite | kShareRead), fileName,
                        wideFileName);
}

bool DiskFile::createNew(const char* fileName, const WideChar* wideFileName) {
    return adoptCreated(platformCreateNewFile(fileName, wideFileName, kOpenRead | kOpenWrite | kShareRead), fileName,
                        wideFileName);
}

bool DiskFile::adoptCreated(FileHandle h, const char* fileName, const WideChar* wideFileName) {
    if (h == kInvalidFile) return false;
    handle = h;
    // createdHere makes the destructor and closeAll delete the file instead of closing it.
    createdHere = true;
    storeNames(fileName, wideFileName);
    registerOpen(this);
    return true;
}

bool DiskFile::createOrReport(const char* fileName, const WideChar* wideFileName) {
    if (create(fileName, wideFileName)) return true;
    setExitCode(ExitCreate);
    reportCreateError(fileName);
    return false;
}

bool DiskFile::close() {
    bool ok = true;
    if (handle != kInvalidFile) {
        ok = platformClose(handle);
        // While closeAll runs, a file that fails to close keeps its slot.
        if (ok || !gClosingAll) unregisterOpen(this);
        handle = kInvalidFile;
    }
    // The count goes up even when no handle was open.
    closeCount++;
    if (!ok && reportErrors) fatalCloseError(name);
    return ok;
}

bool DiskFile::deleteFile() {
    if (handle != kInvalidFile) close();
    // The handle is closed even when deleting is not allowed.
    if (!mayDelete) return false;
    return platformDeleteFile(name, wideName);
}

void DiskFile::write(const void* data, size_t size) {
    if (size == 0) return;
    lastWasWrite = true;
    for (;;) {
        size_t written = 0;
        // A short write counts as a failure: with 4096 bytes asked and 1000 written, the position
        // goes back 1000 bytes and all 4096 are written again.
        if (platformWrite(handle, data, size, &written) && written == size) return;
        if (!reportErrors) return;
        // Declining the retry goes to fatalWriteError; accepting repeats the loop.
        if (!ui()->askWriteRetry(name)) fatalWriteError(name);
        // Write the whole block again from where it started.
        if (written > 0 && written < size) seek(-static_cast<int64_t>(written), kSeekCur);
    }
}

int DiskFile::read(void* data, size_t size) {
    // The request is capped so that the byte count fits the int this function returns.
    if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
    int64_t n = platformRead(handle, data, size);
    // Devices and pipes may refuse large requests; try once with a small one.
    if (n < 0 && size > 20000 && isDevice()) n = platformRead(handle, data, 20000);
    if (n < 0) {
        errorKind = FileReadFailed;
        if (reportErrors) fatalReadError(name);
        return -1;
    }
    return static_cast<int>(n);
}

uint8_t DiskFile::readOneByte() {
    uint8_t b = 0;
    return read(&b, 1) == 1 ? b : 0;
}

void DiskFile::seek(int64_t position, int method) {
    // Negative offsets from the current position or the end are made absolute first: -16 from
    // position 100 becomes 84 from the start.
    if (position < 0 && method == kSeekCur) {
        position += tell();
        method = kSeekSet;
    } else if (position < 0 && method == kSeekEnd) {
        position += fileLength();
        method = kSeekSet;
    }
    if (!platformSeek(handle, position, method) && reportErrors) fatalSeekError(name);
}

int64_t DiskFile::tell() {
    int64_t at = platformTell(handle);
    if (at < 0) {
        if (reportErrors) fatalSeekError(name);
        return -1;
    }
    return at;
}

int64_t DiskFile::fileLength() {
    int64_t length;
    {
        PositionGuard keep(*this);
        seek(0, kSeekEnd);
        length = tell();
    }
    return length;
}

void DiskFile::setLength(int64_t size) {
    // truncate ends the file at the current position, so the position is set to size first.
    seek(size, kSeekSet);
    truncate();
    seek(0, kSeekSet);
}

bool DiskFile::truncate() { return platformTruncate(handle); }

void setHandleTimes(FileHandle handle, const BrokenTime* mtime, const BrokenTime* ctime, const BrokenTime* atime) {
    uint64_t m = 0, c = 0, a = 0;
    // A year of 0 marks a time that is not given.
    bool setM = mtime != nullptr && mtime->year != 0;
    bool setC = ctime != nullptr && ctime->year != 0;
    bool setA = atime != nullptr && atime->year != 0;
    if (setM) m = toFileTime(*mtime);
    if (setC) c = toFileTime(*ctime);
    if (setA) a = toFileTime(*atime);
    // The platform call takes creation, access and modification times in that order, unlike this
    // function's mtime, ctime, atime.
    if (setM || setC || setA) platformSetFileTimes(handle, setC ? &c : nullptr, setA ? &a : nullptr, setM ? &m : nullptr);
}

void DiskFile::setTimes(const BrokenTime* mtime, const BrokenTime* ctime, const BrokenTime* atime) {
    setHandleTimes(handle, mtime, ctime, atime);
}

bool DiskFile::setAttributesByName(uint32_t attributes) { return platformSetAttributes(name, wideName, attributes); }

bool DiskFile::isDevice() { return handle != kInvalidFile && platformIsDevice(handle); }

// reportErrors is cleared before closing, so a failed close or delete during the fatal stop does
// not call the fatal handlers again.
bool DiskFile::closeAll() {
    bool ok = true;
    gClosingAll = true;
    for (int i = 0; i < kOpenFileSlots; i++) {
        DiskFile* f = gOpenFiles[i];
        if (f == nullptr) continue;
        f->reportErrors = false;
        bool done = f->createdHere ? f->deleteFile() : f->close();
        // A slot is cleared only for a file dealt with successfully; any failure makes the result
        // false.
        if (done)
            gOpenFiles[i] = nullptr;
        else
            ok = false;
    }
    gClosingAll = false;
    return ok;
}
