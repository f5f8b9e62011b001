/*
 * Lists the entries of a folder that match a mask, one entry per call, on top of the platform's
 * find-first/find-next handle. setMask and setMaskWide store the narrow and wide forms of the mask
 * together and reset the state, so the next call to next opens a fresh search. Later calls
 * continue that search until it ends, and then the handle is closed. Each entry found becomes a
 * FindData: its name gets the mask's folder in front, and its three times are converted to local
 * broken-down form. fastFind runs a short-lived FindFile on a name without wildcards to describe
 * that one file.
 */
#include "files/find_file.h"

#include <cstring>

#include "files/path_names.h"
#include "platform/directory_scan.h"
#include "platform/platform.h"
#include "text/char_conv.h"

// firstCall_ set means the next call to next opens a search; a null search_ means no platform
// handle is held.
FindFile::FindFile() : firstCall_(true), search_(nullptr) {
    mask_[0] = 0;
    wideMask_[0] = 0;
}

FindFile::~FindFile() { closeSearch(); }

// After this call search_ is null, so calling it again, or on a finder that never searched, does
// nothing more.
void FindFile::closeSearch() {
    if (search_ != nullptr) platformFindClose(search_);
    search_ = nullptr;
}

void FindFile::setMask(const char* mask) {
    copyLimited(mask_, mask, sizeof mask_);
    // Always from this mask: a wide mask kept from an earlier setMask would
    // go on listing the old folder.
    if (!ansiToWide(mask_, wideMask_, 1024)) wideMask_[0] = 0;
    closeSearch();
    firstCall_ = true;
}

void FindFile::setMaskWide(const WideChar* mask) {
    wideCopyLimited(wideMask_, mask, 1024);
    // The narrow mask is made from the wide one, so both name the same folder; if the conversion
    // fails it stays empty and the search relies on the wide mask.
    if (!wideToAnsi(wideMask_, mask_, sizeof mask_)) mask_[0] = 0;
    closeSearch();
    firstCall_ = true;
}

bool FindFile::next(FindData& fd) {
    fd.error = false;
    if (mask_[0] == 0 && wideMask_[0] == 0) return false;
    PlatformFindData pd;
    for (;;) {
        if (firstCall_) {
            firstCall_ = false;
            search_ = platformFindFirst(mask_, wideMask_, &pd);
            if (search_ == nullptr) {
                uint32_t err = platformLastError();
                // A missing file or path is an ordinary empty result, not an error; for a wide
                // mask, "no more files" at the first call counts as empty too.
                fd.error = err != kErrorFileNotFound && err != kErrorPathNotFound &&
                           !(wideMask_[0] != 0 && err == kErrorNoMoreFiles);
                return false;
            }
        } else {
            // Once a search has ended the handle is null, so further calls return false until a
            // new mask is set.
            if (search_ == nullptr) return false;
            if (!platformFindNext(search_, &pd)) {
                // Reaching the end is not an error, while any other failure is flagged; the handle
                // is closed in both cases.
                fd.error = platformLastError() != kErrorNoMoreFiles;
                closeSearch();
                return false;
            }
        }
        const WideChar* n = pd.wideName;
        // A "." or ".." entry loops back to fetch the next entry.
        bool dots = n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
        if (!dots) break;
    }

    // The found name with the mask's folder in front, wide first.
    size_t folder = static_cast<size_t>(pointToName(wideMask_) - wideMask_);
    size_t nameLen = wideLength(pd.wideName);
    // A result that would not fit 1024 units with its terminator leaves the wide name empty.
    if (folder + nameLen < 1024) {
        std::memcpy(fd.wideName, wideMask_, folder * sizeof(WideChar));
        std::memcpy(fd.wideName + folder, pd.wideName, (nameLen + 1) * sizeof(WideChar));
    } else {
        fd.wideName[0] = 0;
    }
    // If the wide name is empty or does not convert to the code page, the narrow name is built the
    // same way from the narrow mask and the narrow found name; if that is too long as well, it is
    // left empty.
    if (fd.wideName[0] == 0 || !wideToAnsi(fd.wideName, fd.name, sizeof fd.name)) {
        size_t nf = static_cast<size_t>(pointToName(mask_) - mask_);
        size_t nn = std::strlen(pd.name);
        if (nf + nn < sizeof fd.name) {
            std::memcpy(fd.name, mask_, nf);
            std::memcpy(fd.name + nf, pd.name, nn + 1);
        } else {
            fd.name[0] = 0;
        }
    }
    fd.size = pd.size;
    fd.attributes = pd.attributes;
    fd.isDirectory = (pd.attributes & kAttrDirectory) != 0;
    copyLimited(fd.shortName, pd.shortName, sizeof fd.shortName);
    fd.rawCreation = pd.times.creation;
    fd.rawLastAccess = pd.times.lastAccess;
    fd.rawLastWrite = pd.times.lastWrite;
    fromFileTime(fd.mtime, pd.times.lastWrite);
    fromFileTime(fd.ctime, pd.times.creation);
    fromFileTime(fd.atime, pd.times.lastAccess);
    // Packed from the local mtime, so it carries only even seconds.
    fd.dosTime = packDosTime(fd.mtime);
    // The wide name is kept only when it carries something the narrow one
    // cannot: a name the ANSI code page turns into '?' must stay reachable.
    if (isPlainAscii(fd.wideName)) fd.wideName[0] = 0;
    return true;
}

// The wide name is preferred. A narrow name given with it replaces the narrow mask made from the
// wide one, so the caller's own spelling is searched. The first result of next describes the file.
bool FindFile::fastFind(const char* name, const WideChar* wideName, FindData& fd) {
    fd.error = false;
    if (isWildcard(name, wideName)) return false;
    FindFile finder;
    if (wideName != nullptr && wideName[0] != 0) {
        finder.setMaskWide(wideName);
        // The mask is written directly rather than through setMask, because setMask would rebuild
        // the wide mask from the narrow one.
        if (name != nullptr && name[0] != 0) copyLimited(finder.mask_, name, sizeof finder.mask_);
    } else {
        finder.setMask(name != nullptr ? name : "");
    }
    return finder.next(fd);
}
