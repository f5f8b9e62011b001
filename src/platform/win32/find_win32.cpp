// Folder enumeration through FindFirstFile / FindNextFile.
#include <windows.h>

#include "platform/code_page.h"
#include "platform/directory_scan.h"

namespace {

// Search state on the process heap: the system find handle plus the character set that opened it,
// so that platformFindNext calls the matching FindNextFile variant.
struct Search {
    HANDLE handle;
    bool wide;
};

// Size and times are joined from their 32-bit halves. The name is copied up to 1023 characters and
// then ended with a zero, and the ANSI name is converted from that copy; a failed conversion
// leaves an empty name rather than part of one.
void fromWide(const WIN32_FIND_DATAW& in, PlatformFindData* out) {
    out->attributes = in.dwFileAttributes;
    out->size = uint64_t(in.nFileSizeHigh) << 32 | in.nFileSizeLow;
    out->times.creation = uint64_t(in.ftCreationTime.dwHighDateTime) << 32 | in.ftCreationTime.dwLowDateTime;
    out->times.lastAccess = uint64_t(in.ftLastAccessTime.dwHighDateTime) << 32 | in.ftLastAccessTime.dwLowDateTime;
    out->times.lastWrite = uint64_t(in.ftLastWriteTime.dwHighDateTime) << 32 | in.ftLastWriteTime.dwLowDateTime;
    int i = 0;
    for (; i < 1023 && in.cFileName[i] != 0; i++) out->wideName[i] = static_cast<WideChar>(in.cFileName[i]);
    out->wideName[i] = 0;
    if (platformWideToMultiByte(kCodePageAnsi, out->wideName, out->name, sizeof out->name) == 0) out->name[0] = 0;
    // When the system has no short name, cAlternateFileName is empty, so shortName is empty too.
    if (WideCharToMultiByte(CP_ACP, 0, in.cAlternateFileName, -1, out->shortName, sizeof out->shortName, nullptr,
                            nullptr) == 0)
        out->shortName[0] = 0;
}

// The narrow counterpart: lstrcpynA copies and cuts the names to fit, and the wide name is derived
// from the ANSI name rather than from the system's own wide name.
void fromNarrow(const WIN32_FIND_DATAA& in, PlatformFindData* out) {
    out->attributes = in.dwFileAttributes;
    out->size = uint64_t(in.nFileSizeHigh) << 32 | in.nFileSizeLow;
    out->times.creation = uint64_t(in.ftCreationTime.dwHighDateTime) << 32 | in.ftCreationTime.dwLowDateTime;
    out->times.lastAccess = uint64_t(in.ftLastAccessTime.dwHighDateTime) << 32 | in.ftLastAccessTime.dwLowDateTime;
    out->times.lastWrite = uint64_t(in.ftLastWriteTime.dwHighDateTime) << 32 | in.ftLastWriteTime.dwLowDateTime;
    lstrcpynA(out->name, in.cFileName, sizeof out->name);
    lstrcpynA(out->shortName, in.cAlternateFileName, sizeof out->shortName);
    if (platformMultiByteToWide(kCodePageAnsi, out->name, out->wideName, 1024) == 0) out->wideName[0] = 0;
}

}  // namespace

// Returns nullptr on failure with the last error set: ERROR_NOT_ENOUGH_MEMORY when the state
// cannot be allocated, otherwise the error from FindFirstFile. out is filled only on success.
FindHandle platformFindFirst(const char* mask, const WideChar* wideMask, PlatformFindData* out) {
    Search* s = static_cast<Search*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Search)));
    if (s == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s->wide = wideMask != nullptr && wideMask[0] != 0;
    if (s->wide) {
        WIN32_FIND_DATAW fd;
        s->handle = FindFirstFileW(reinterpret_cast<LPCWSTR>(wideMask), &fd);
        if (s->handle != INVALID_HANDLE_VALUE) fromWide(fd, out);
    } else {
        WIN32_FIND_DATAA fd;
        s->handle = FindFirstFileA(mask, &fd);
        if (s->handle != INVALID_HANDLE_VALUE) fromNarrow(fd, out);
    }
    if (s->handle == INVALID_HANDLE_VALUE) {
        // The error is read before HeapFree and set again after it, because HeapFree may change
        // the last error.
        DWORD err = GetLastError();
        HeapFree(GetProcessHeap(), 0, s);
        SetLastError(err);
        return nullptr;
    }
    return s;
}

// False at the end of the listing, where FindNextFile leaves ERROR_NO_MORE_FILES, and on any
// failure; out is unchanged in both cases.
bool platformFindNext(FindHandle h, PlatformFindData* out) {
    Search* s = static_cast<Search*>(h);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (s->wide) {
        WIN32_FIND_DATAW fd;
        if (!FindNextFileW(s->handle, &fd)) return false;
        fromWide(fd, out);
    } else {
        WIN32_FIND_DATAA fd;
        if (!FindNextFileA(s->handle, &fd)) return false;
        fromNarrow(fd, out);
    }
    return true;
}

// Closes the system handle, then frees the state. nullptr is ignored, so a failed
// platformFindFirst result may be passed here. The handle must not be used afterwards.
void platformFindClose(FindHandle h) {
    Search* s = static_cast<Search*>(h);
    if (s == nullptr) return;
    FindClose(s->handle);
    HeapFree(GetProcessHeap(), 0, s);
}
