// Files and folders on POSIX, with the failure behaviour of the Win32 calls
// the module was written against (no overwrite on rename, read-only files
// refuse deletion, folders open only with backup semantics).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/posix/posix_util.h"

namespace {

// Size of every path buffer in this file, system names included.
const size_t kPathMax = 4096;
const uint64_t kUnixEpochAsFileTime = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601

// Sets the error and returns false, so a caller can end with return failWith(code).
bool failWith(uint32_t code) {
    platformSetLastError(code);
    return false;
}

// True for a call that returned 0; otherwise the error of errno, about `path`.
bool succeeded(int result, const char* path) {
    if (result == 0) return true;
    posix::setErrorFromErrno(errno, path);
    return false;
}

// `path` is already the system's form of the name.
FileHandle openPath(const char* path, uint32_t mode, int extraFlags) {
    int flags = O_CLOEXEC | extraFlags;
    flags |= (mode & kOpenWrite) ? O_RDWR : O_RDONLY;
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder; a folder opens only with
    // kBackupSemantics (else access denied, as on Windows) and then read-only with the caller's
    // extra flags dropped, so O_CREAT or O_TRUNC never reach it.
    bool isDir = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    if (isDir) {
        if (!(mode & kBackupSemantics)) {
            platformSetLastError(kErrorAccessDenied);
            return kInvalidFile;
        }
        flags = O_CLOEXEC | O_RDONLY;
    }
    // The 0666 mode matters only with O_CREAT, and the umask still trims it.
    int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        posix::setErrorFromErrno(errno, path);
        return kInvalidFile;
    }
    // Success clears the error, so platformLastError() afterwards reads kErrorSuccess.
    platformSetLastError(kErrorSuccess);
    return fd;
}

timespec toTimespec(uint64_t fileTime) {
    // Unsigned subtraction followed by the signed cast lets times before 1970 come out negative.
    int64_t t = static_cast<int64_t>(fileTime - kUnixEpochAsFileTime);
    int64_t sec = t / 10000000;
    int64_t rest = t % 10000000;
    // Floors the split so tv_nsec stays in 0..999999900, e.g. t = -1 gives rest 9999999 and sec
    // -1, that is -1 s plus 999999900 ns.
    if (rest < 0) {
        rest += 10000000;
        sec--;
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

uint64_t fromTimespec(const timespec& ts) {
    // Nanoseconds below 100 are dropped.
    return kUnixEpochAsFileTime + static_cast<uint64_t>(static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100);
}

// Lexical normalisation as the system's full-path call does it.
bool normalise(const char* in, char* out, size_t size) {
    char buf[kPathMax * 2];
    size_t n = 0;
    if (in[0] != '/') {
        // getcwd may fill at most half of buf, which leaves kPathMax for the name.
        if (getcwd(buf, kPathMax) == nullptr) return false;
        n = std::strlen(buf);
        buf[n++] = '/';
    }
    size_t len = std::strlen(in);
    if (n + len >= sizeof buf) return false;
    std::memcpy(buf + n, in, len + 1);
    // Walk the components, keeping a stack in out.
    size_t o = 0;
    const char* p = buf;
    while (*p) {
        while (*p == '/') p++;
        const char* start = p;
        while (*p && *p != '/') p++;
        size_t clen = static_cast<size_t>(p - start);
        if (clen == 0 || (clen == 1 && start[0] == '.')) continue;
        if (clen == 2 && start[0] == '.' && start[1] == '.') {
            while (o > 0 && out[o - 1] != '/') o--;
            if (o > 0) o--;
            continue;
        }
        // Needs room for the '/', the part and the terminator; a result that does not fit fails
        // the call.
        if (o + 1 + clen >= size) return false;
        out[o++] = '/';
        std::memcpy(out + o, start, clen);
        o += clen;
    }
    // A path that cancels out completely, e.g. /a/.., leaves the root "/", and its trailing '/' is
    // then not added twice.
    if (o == 0) {
        if (size < 2) return false;
        out[o++] = '/';
    } else if (len > 0 && (in[len - 1] == '/') && o + 1 < size) {
        out[o++] = '/';
    }
    out[o] = 0;
    return true;
}

}  // namespace

// posix::systemName gives the name in its system form; this open follows links.
FileHandle platformOpenFile(const char* name, const WideChar* wideName, uint32_t mode) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return kInvalidFile;
    return openPath(path, mode, 0);
}

FileHandle platformCreateFile(const char* name, const WideChar* wideName, uint32_t mode) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return kInvalidFile;
    // A symbolic link in the way is replaced, never written through: output
    // stays where its name says, inside the destination.
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && !succeeded(unlink(path), path)) return kInvalidFile;
    // Read and write are always asked for; O_NOFOLLOW makes the open fail if a link stands at the
    // name again after the unlink.
    const FileHandle f = openPath(path, mode | kOpenRead | kOpenWrite, O_CREAT | O_TRUNC | O_NOFOLLOW);
    // A file created anew is writable, as on Windows, also where it replaces
    // a read-only one that this user (root) could open for writing anyway.
    if (f != kInvalidFile && fstat(int(f), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        // umask has no query-only form, so it is set and put straight back to learn the current
        // mask.
        mode_t mask = umask(0);
        umask(mask);
        // Adds the write bits the umask allows plus the owner's, e.g. 0444 under umask 022 becomes
        // 0644.
        if (fchmod(int(f), (st.st_mode & 07777) | static_cast<mode_t>(0222 & ~mask) | S_IWUSR) != 0) {
            // The data still goes out; only the read-only flag stays.
        }
    }
    return f;
}

FileHandle platformCreateNewFile(const char* name, const WideChar* wideName, uint32_t mode) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return kInvalidFile;
    // O_EXCL fails on anything in the way, a dangling link included.
    return openPath(path, mode | kOpenRead | kOpenWrite, O_CREAT | O_EXCL | O_NOFOLLOW);
}

// Loops until size bytes are in or the end is reached, retrying EINTR, so a short count means the
// end of the data and not an interrupted read.
int64_t platformRead(FileHandle f, void* data, size_t size) {
    size_t total = 0;
    while (total < size) {
        ssize_t n = ::read(static_cast<int>(f), static_cast<char*>(data) + total, size - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Reading a folder handle reports invalid parameter instead of a mapped errno.
            if (errno == EISDIR) {
                platformSetLastError(kErrorInvalidParameter);
                return -1;
            }
            posix::setErrorFromErrno(errno, nullptr);
            return -1;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(total);
}

// Loops over partial writes; *written holds the bytes already out even when the call fails midway.
bool platformWrite(FileHandle f, const void* data, size_t size, size_t* written) {
    size_t total = 0;
    bool ok = true;
    while (total < size) {
        ssize_t n = ::write(static_cast<int>(f), static_cast<const char*>(data) + total, size - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            posix::setErrorFromErrno(errno, nullptr);
            ok = false;
            break;
        }
        // A write that accepts nothing would make the loop spin, so it is taken as a full disk.
        if (n == 0) {
            platformSetLastError(kErrorDiskFull);
            ok = false;
            break;
        }
        total += static_cast<size_t>(n);
    }
    if (written) *written = total;
    return ok;
}

bool platformSeek(FileHandle f, int64_t offset, int method) {
    // Any method other than kSeekCur or kSeekEnd counts as kSeekSet.
    int whence = method == kSeekCur ? SEEK_CUR : method == kSeekEnd ? SEEK_END : SEEK_SET;
    if (lseek(static_cast<int>(f), static_cast<off_t>(offset), whence) < 0) {
        posix::setErrorFromErrno(errno, nullptr);
        return false;
    }
    return true;
}

int64_t platformTell(FileHandle f) {
    off_t at = lseek(static_cast<int>(f), 0, SEEK_CUR);
    if (at < 0) {
        posix::setErrorFromErrno(errno, nullptr);
        return -1;
    }
    return at;
}

bool platformTruncate(FileHandle f) {
    // Cuts the file at the offset the handle is at now; everything past it is lost.
    off_t at = lseek(static_cast<int>(f), 0, SEEK_CUR);
    if (at < 0 || ftruncate(static_cast<int>(f), at) != 0) {
        posix::setErrorFromErrno(errno, nullptr);
        return false;
    }
    return true;
}

bool platformClose(FileHandle f) {
    if (::close(static_cast<int>(f)) != 0) {
        posix::setErrorFromErrno(errno, nullptr);
        return false;
    }
    return true;
}

bool platformSetFileTimes(FileHandle f, const uint64_t* creation, const uint64_t* lastAccess,
                          const uint64_t* lastWrite) {
    (void)creation;  // POSIX has no settable creation time
    // UTIME_OMIT leaves a time as it is, so a null pointer keeps the current value.
    timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = ts[0];
    if (lastAccess) ts[0] = toTimespec(*lastAccess);
    if (lastWrite) ts[1] = toTimespec(*lastWrite);
    // With neither time given there is nothing to set and no system call is made.
    if (!lastAccess && !lastWrite) return true;
    if (futimens(static_cast<int>(f), ts) != 0) {
        posix::setErrorFromErrno(errno, nullptr);
        return false;
    }
    return true;
}

bool platformGetFileTimes(FileHandle f, PlatformFileTimes* times) {
    struct stat st;
    if (fstat(static_cast<int>(f), &st) != 0) {
        posix::setErrorFromErrno(errno, nullptr);
        return false;
    }
    times->lastWrite = fromTimespec(st.st_mtim);
    times->lastAccess = fromTimespec(st.st_atim);
    // POSIX keeps no creation time; st_ctim, the last status change, fills that field.
    times->creation = fromTimespec(st.st_ctim);
    return true;
}

bool platformIsDevice(FileHandle f) {
    struct stat st;
    if (f == kInvalidFile || fstat(static_cast<int>(f), &st) != 0) return false;
    // Character devices, pipes and sockets count as devices; an invalid handle or a failing fstat
    // gives false.
    return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool platformFileIdentity(FileHandle f, uint64_t* device, uint64_t* index) {
    struct stat st;
    if (f == kInvalidFile || fstat(static_cast<int>(f), &st) != 0) return false;
    *device = static_cast<uint64_t>(st.st_dev);
    *index = static_cast<uint64_t>(st.st_ino);
    return true;
}

// Standard handles are the descriptors 0, 1 and 2; any other number is invalid.
FileHandle platformStandardHandle(int which) { return which >= 0 && which <= 2 ? which : kInvalidFile; }

bool platformDeleteFile(const char* name, const WideChar* wideName) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return false;
    struct stat st;
    // lstat judges the link itself, so a link is removed and its target left alone.
    if (!succeeded(lstat(path, &st), path)) return false;
    // Folders, and files without the owner's write bit, refuse deletion with access denied, as
    // read-only files do on Windows.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))) return failWith(kErrorAccessDenied);
    return succeeded(unlink(path), path);
}

bool platformRenameFile(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo) {
    char src[kPathMax], dst[kPathMax];
    if (!posix::systemName(from, wideFrom, src, sizeof src) || !posix::systemName(to, wideTo, dst, sizeof dst))
        return false;
    struct stat st;
    // Anything at the destination, a dangling link included, fails with already exists, since
    // rename would replace it.
    if (lstat(dst, &st) == 0) return failWith(kErrorAlreadyExists);
    // A failure is reported against the source name.
    return succeeded(::rename(src, dst), src);
}

bool platformCreateFolder(const char* name, const WideChar* wideName) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return false;
    // Created with 0777 less the umask.
    return succeeded(mkdir(path, 0777), path);
}

bool platformRemoveFolder(const char* name, const WideChar* wideName) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return false;
    return succeeded(rmdir(path), path);
}

uint32_t platformGetAttributes(const char* name, const WideChar* wideName) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return kInvalidAttributes;
    struct stat st;
    // A link whose target is missing still occupies its name, as a file.
    if (stat(path, &st) != 0 && lstat(path, &st) != 0) {
        posix::setErrorFromErrno(errno, path);
        return kInvalidAttributes;
    }
    // Anything that is not a folder reports as archive; read-only follows the owner's write bit
    // alone.
    uint32_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
    return attr;
}

bool platformSetAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return false;
    struct stat st;
    if (!succeeded(lstat(path, &st), path)) return false;
    // Only a file's read-only flag maps to permissions. On a folder the flag
    // keeps nothing out, as on Windows, so a folder's mode is left as its
    // owner set it; a link's target is not ours to change.
    if (!S_ISREG(st.st_mode)) return true;
    // Setting read-only clears every write bit; clearing it on a file without owner write adds the
    // bits the umask allows plus the owner's, e.g. 0444 under umask 027 becomes 0644.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
        mode &= ~static_cast<mode_t>(0222);
    } else if (!(mode & S_IWUSR)) {
        mode_t mask = umask(0);
        umask(mask);
        mode |= static_cast<mode_t>(0222 & ~mask) | S_IWUSR;
    }
    // chmod runs only when the mode actually changes.
    return mode == (st.st_mode & 07777) || succeeded(chmod(path, mode), path);
}

bool platformFullPathNameW(const WideChar* name, WideChar* out, size_t size) {
    char path[kPathMax], full[kPathMax];
    // The wide name is put in system form without a narrow name; an empty name fails with invalid
    // name.
    if (!posix::systemName(nullptr, name, path, sizeof path) || name[0] == 0) return failWith(kErrorInvalidName);
    if (!normalise(path, full, sizeof full)) return failWith(kErrorFilenameTooLong);
    // The normalised UTF-8 path goes back to UTF-16; too small an out is reported as a name too
    // long.
    if (platformMultiByteToWide(kCodePageUtf8, full, out, size) == 0) return failWith(kErrorFilenameTooLong);
    return true;
}

// Works through the wide version: ANSI to UTF-16, full path, then back to ANSI, where units
// outside the ANSI page become '?'.
bool platformFullPathName(const char* name, char* out, size_t size) {
    WideChar wide[kPathMax], full[kPathMax];
    if (name[0] == 0 || platformMultiByteToWide(kCodePageAnsi, name, wide, kPathMax) == 0)
        return failWith(kErrorInvalidName);
    if (!platformFullPathNameW(wide, full, kPathMax)) return false;
    return platformWideToMultiByte(kCodePageAnsi, full, out, size) != 0;
}

// The folder comes from getcwd as UTF-8 and reaches out in the ANSI page by way of UTF-16.
bool platformCurrentFolder(char* out, size_t size) {
    char path[kPathMax];
    WideChar wide[kPathMax];
    if (getcwd(path, sizeof path) == nullptr) {
        posix::setErrorFromErrno(errno, nullptr);
        return false;
    }
    if (platformMultiByteToWide(kCodePageUtf8, path, wide, kPathMax) == 0) return false;
    return platformWideToMultiByte(kCodePageAnsi, wide, out, size) != 0;
}

bool platformSetCurrentFolder(const char* name, const WideChar* wideName) {
    char path[kPathMax];
    if (!posix::systemName(name, wideName, path, sizeof path)) return false;
    if (chdir(path) != 0) {
        posix::setErrorFromErrno(errno, path);
        return false;
    }
    return true;
}

// TMPDIR when set and non-empty, else /tmp; n + 2 leaves room for an added '/' and the terminator,
// e.g. /tmp becomes /tmp/.
bool platformTempFolder(char* out, size_t size) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == 0) dir = "/tmp";
    size_t n = std::strlen(dir);
    bool slash = dir[n - 1] == '/';
    if (n + 2 > size) return failWith(kErrorInsufficientBuffer);
    std::memcpy(out, dir, n);
    if (!slash) out[n++] = '/';
    out[n] = 0;
    return true;
}

bool platformHasWideCalls() { return true; }

namespace {

// Removes path (system form) and, for a real folder, everything below it;
// a link is removed itself. False when anything stayed.
bool removeTree(const char* path) {
    struct stat st;
    // succeeded(-1, path) records the errno of the call that just failed.
    if (lstat(path, &st) != 0) return succeeded(-1, path);
    if (!S_ISDIR(st.st_mode)) return succeeded(unlink(path), path);
    bool all = true;
    DIR* dir = opendir(path);
    if (dir == nullptr) return succeeded(-1, path);
    size_t length = std::strlen(path);
    // Every entry is tried even after a failure, so as much as possible goes; a child whose path
    // would not fit stays and makes the result false.
    while (dirent* entry = readdir(dir)) {
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        size_t nameLength = std::strlen(n);
        if (length + 1 + nameLength >= kPathMax) {
            all = false;
            continue;
        }
        char child[kPathMax];
        std::memcpy(child, path, length);
        child[length] = '/';
        std::memcpy(child + length + 1, n, nameLength + 1);
        if (!removeTree(child)) all = false;
    }
    closedir(dir);
    // The folder itself is removed only when all of its contents went.
    return all && succeeded(rmdir(path), path);
}

}  // namespace

bool platformDeleteTree(const char* name) {
    char path[kPathMax];
    // Only the narrow name is used.
    if (!posix::systemName(name, nullptr, path, sizeof path)) return false;
    return removeTree(path);
}

// There is no deletion at restart on POSIX, so this always fails with not supported.
bool platformDeleteAtRestart(const char*) { return failWith(kErrorNotSupported); }
