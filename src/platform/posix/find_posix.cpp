// Folder enumeration on POSIX: opendir over the mask's folder, with the
// mask's name part matched like the Win32 search does it ('*', '?', ASCII
// case ignored, "*.*" for everything).
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/code_page.h"
#include "platform/directory_scan.h"
#include "platform/platform.h"
#include "platform/posix/posix_util.h"

namespace {

// The name describe builds gets twice this size, so any stored folder plus an entry name fits in
// it.
const size_t kPathMax = 4096;

// State behind a FindHandle: the open directory stream plus the split mask. platformFindClose
// frees it, and platformFindFirst frees it itself when it fails.
struct Search {
    DIR* dir;
    char folder[kPathMax];   // with trailing '/', or empty for the current folder
    char pattern[kPathMax];
};

// Folds ASCII only, so bytes of UTF-8 or other multibyte names must match exactly.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Greedy match with one backtrack point. After a mismatch that follows a '*', the star swallows
// one more character of the name and matching restarts after it. For example, "*.TXT" against
// "notes.txt" retries from each later character until ".txt" lines up.
bool globMatch(const char* pattern, const char* name) {
    // These two match every name, including names without a dot, as the Win32 search treats "*.*".
    if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern == '?' || (*pattern && lowerAscii(*pattern) == lowerAscii(*name))) {
            pattern++;
            name++;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') pattern++;
    return *pattern == 0;
}

// Joins folder and name, stats the result and fills out in Win32 terms. It returns false when the
// join does not fit or both stat calls fail, and readNext then skips that entry.
bool describe(const char* folder, const char* entryName, PlatformFindData* out) {
    char path[kPathMax * 2];
    size_t fl = std::strlen(folder), nl = std::strlen(entryName);
    if (fl + nl >= sizeof path) return false;
    std::memcpy(path, folder, fl);
    std::memcpy(path + fl, entryName, nl + 1);
    struct stat st;
    // stat follows links, and lstat still describes a link whose target is gone.
    if (stat(path, &st) != 0 && lstat(path, &st) != 0) return false;
    std::memset(out, 0, sizeof *out);
    // Anything but a folder gets the archive attribute, and a missing owner-write bit adds
    // read-only.
    out->attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) out->attributes |= kAttrReadOnly;
    out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // The 11644473600 seconds from 1601 to 1970, times 10,000,000 ticks per second, turn Unix time
    // into 100-ns ticks since 1601.
    const uint64_t epoch = 116444736000000000ull;
    out->times.lastWrite = epoch + static_cast<uint64_t>(static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100);
    out->times.lastAccess = epoch + static_cast<uint64_t>(static_cast<int64_t>(st.st_atim.tv_sec) * 10000000 + st.st_atim.tv_nsec / 100);
    out->times.creation = epoch + static_cast<uint64_t>(static_cast<int64_t>(st.st_ctim.tv_sec) * 10000000 + st.st_ctim.tv_nsec / 100);
    posix::utf8ToWideLoose(entryName, out->wideName, 1024);
    // A name the ANSI code page cannot hold is left empty here, while wideName still carries it.
    if (platformWideToMultiByte(kCodePageAnsi, out->wideName, out->name, sizeof out->name) == 0) out->name[0] = 0;
    return true;
}

bool readNext(Search* s, PlatformFindData* out) {
    for (;;) {
        // readdir returns null both at the end and on failure; only a nonzero errno tells the two
        // apart.
        errno = 0;
        dirent* e = readdir(s->dir);
        if (e == nullptr) {
            if (errno != 0)
                posix::setErrorFromErrno(errno, nullptr);
            else
                platformSetLastError(kErrorNoMoreFiles);
            return false;
        }
        if (!globMatch(s->pattern, e->d_name)) continue;
        if (describe(s->folder, e->d_name, out)) return true;
    }
}

}  // namespace

FindHandle platformFindFirst(const char* mask, const WideChar* wideMask, PlatformFindData* out) {
    char path[kPathMax];
    if (!posix::systemName(mask, wideMask, path, sizeof path)) return nullptr;
    Search* s = static_cast<Search*>(std::malloc(sizeof(Search)));
    if (s == nullptr) {
        platformSetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    char* slash = std::strrchr(path, '/');
    const char* pattern = slash ? slash + 1 : path;
    if (slash) {
        size_t n = static_cast<size_t>(slash - path) + 1;
        std::memcpy(s->folder, path, n);
        s->folder[n] = 0;
    } else {
        s->folder[0] = 0;
    }
    std::strcpy(s->pattern, pattern);
    // A mask ending in '/' leaves no pattern, so it finds nothing.
    if (s->pattern[0] == 0) {
        std::free(s);
        platformSetLastError(kErrorFileNotFound);
        return nullptr;
    }
    s->dir = opendir(s->folder[0] ? s->folder : ".");
    if (s->dir == nullptr) {
        int err = errno;
        std::free(s);
        // A missing folder or a non-folder component is reported as path not found; any other
        // opendir failure is reported as access denied.
        platformSetLastError(err == ENOENT || err == ENOTDIR ? kErrorPathNotFound : kErrorAccessDenied);
        return nullptr;
    }
    // No match or a read error both end as file not found, replacing what readNext set.
    if (!readNext(s, out)) {
        closedir(s->dir);
        std::free(s);
        platformSetLastError(kErrorFileNotFound);
        return nullptr;
    }
    return s;
}

bool platformFindNext(FindHandle h, PlatformFindData* out) {
    if (h == nullptr) {
        platformSetLastError(kErrorInvalidHandle);
        return false;
    }
    return readNext(static_cast<Search*>(h), out);
}

void platformFindClose(FindHandle h) {
    if (h == nullptr) return;
    Search* s = static_cast<Search*>(h);
    closedir(s->dir);
    std::free(s);
}
