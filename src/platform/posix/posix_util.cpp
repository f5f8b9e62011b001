/*
 * Maps errno values to the platform's error codes and turns callers' names into UTF-8 paths with
 * '/' separators for the system calls. systemName prefers the wide name and otherwise converts the
 * ANSI one, and it reports every conversion failure as kErrorFilenameTooLong. setErrorFromErrno
 * calls parentMissing only for ENOENT, which is why it takes the path that failed.
 */
#include "platform/posix/posix_util.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace posix {

namespace {

// True when the folder holding path is absent or is not a folder. A path with no '/', or one too
// long to copy, counts as having its parent. For example, "a/b/" is trimmed to "a/b" and "a" is
// checked, while "/x" checks "/".
bool parentMissing(const char* path) {
    if (path == nullptr) return false;
    char parent[4096];
    size_t n = std::strlen(path);
    if (n >= sizeof parent) return false;
    std::memcpy(parent, path, n + 1);
    while (n > 0 && parent[n - 1] == '/') parent[--n] = 0;
    char* slash = std::strrchr(parent, '/');
    if (slash == nullptr) return false;
    if (slash == parent)
        slash[1] = 0;
    else
        *slash = 0;
    struct stat st;
    return stat(parent, &st) != 0 || !S_ISDIR(st.st_mode);
}

}  // namespace

void setErrorFromErrno(int err, const char* utf8Path) {
    uint32_t code;
    switch (err) {
    case 0: code = kErrorSuccess; break;
    // Without a path, parentMissing returns false and the result is file not found.
    case ENOENT: code = parentMissing(utf8Path) ? kErrorPathNotFound : kErrorFileNotFound; break;
    case ENOTDIR: code = kErrorPathNotFound; break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: code = kErrorAccessDenied; break;
    case EEXIST: code = kErrorAlreadyExists; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: code = kErrorDiskFull; break;
    case ENAMETOOLONG: code = kErrorFilenameTooLong; break;
    case EBADF: code = kErrorInvalidHandle; break;
    case ENOMEM: code = kErrorNotEnoughMemory; break;
    case ENOTEMPTY: code = kErrorDirNotEmpty; break;
    case EBUSY:
    case ETXTBSY: code = kErrorSharingViolation; break;
    case EINVAL:
    case ESPIPE: code = kErrorInvalidParameter; break;
    default: code = kErrorGenFailure; break;
    }
    platformSetLastError(code);
}

bool wideToUtf8(const WideChar* src, char* out, size_t size) {
    return platformWideToMultiByte(kCodePageUtf8, src, out, size) != 0;
}

void utf8ToWideLoose(const char* src, WideChar* out, size_t units) {
    // Even when the conversion returns 0, out ends with a terminator in its last unit.
    if (platformMultiByteToWide(kCodePageUtf8, src, out, units) == 0 && units > 0) out[units - 1] = 0;
}

bool systemName(const char* name, const WideChar* wideName, char* out, size_t size) {
    WideChar wide[4096];
    const WideChar* w = wideName;
    if (w == nullptr || w[0] == 0) {
        if (name == nullptr || platformMultiByteToWide(kCodePageAnsi, name, wide, 4096) == 0) {
            platformSetLastError(kErrorFilenameTooLong);
            return false;
        }
        w = wide;
    }
    // The conversion runs before the '\' swap below. The byte 0x5C never occurs inside a multibyte
    // UTF-8 sequence, so the swap changes only real backslashes.
    if (!wideToUtf8(w, out, size)) {
        platformSetLastError(kErrorFilenameTooLong);
        return false;
    }
    // The module writes '\' between folders; the system wants '/'.
    for (char* p = out; *p; p++)
        if (*p == '\\') *p = '/';
    return true;
}

}  // namespace posix
