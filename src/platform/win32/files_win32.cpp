// Files, folders and times through the Win32 calls: the wide call when a
// non-empty wide name is given, else the ANSI one.
#include <windows.h>
#include <shellapi.h>

#include "platform/file_system.h"

namespace {

// A name counts as wide only when it is non-null and non-empty, so passing nullptr or an empty
// wide string sends the narrow name to the ANSI call instead.
bool useWide(const WideChar* wideName) { return wideName != nullptr && wideName[0] != 0; }
LPCWSTR w(const WideChar* s) { return reinterpret_cast<LPCWSTR>(s); }

// Splits a 64-bit count into the two 32-bit halves of a FILETIME; for example 0x0000000100000002
// gives high 1 and low 2. fromFt joins them back, so the two functions undo each other.
FILETIME toFt(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

uint64_t fromFt(const FILETIME& ft) { return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

// Each portable mode bit maps to one access, sharing or flag bit of CreateFile, and bits left out
// of mode add nothing, so mode 0 opens with no access and no sharing. INVALID_HANDLE_VALUE becomes
// kInvalidFile, so callers test only against kInvalidFile; the system error stays for
// GetLastError.
FileHandle openWith(const char* name, const WideChar* wideName, uint32_t mode, DWORD disposition) {
    DWORD access = 0;
    if (mode & kOpenRead) access |= GENERIC_READ;
    if (mode & kOpenWrite) access |= GENERIC_WRITE;
    DWORD share = 0;
    if (mode & kShareRead) share |= FILE_SHARE_READ;
    if (mode & kShareWrite) share |= FILE_SHARE_WRITE;
    DWORD flags = 0;
    if (mode & kSequentialHint) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
    // Backup semantics let CreateFile return a handle to a folder, which it refuses without this
    // flag.
    if (mode & kBackupSemantics) flags |= FILE_FLAG_BACKUP_SEMANTICS;
    HANDLE h = useWide(wideName) ? CreateFileW(w(wideName), access, share, nullptr, disposition, flags, nullptr)
                                 : CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

HANDLE sys(FileHandle f) { return reinterpret_cast<HANDLE>(f); }

}  // namespace

// OPEN_EXISTING fails when the name does not exist; nothing is created.
FileHandle platformOpenFile(const char* name, const WideChar* wideName, uint32_t mode) {
    return openWith(name, wideName, mode, OPEN_EXISTING);
}

// Read and write access are always added to mode; CREATE_ALWAYS cuts an existing file to zero
// length.
FileHandle platformCreateFile(const char* name, const WideChar* wideName, uint32_t mode) {
    return openWith(name, wideName, mode | kOpenRead | kOpenWrite, CREATE_ALWAYS);
}

// CREATE_NEW fails when the name already exists, so success means this call made the file.
FileHandle platformCreateNewFile(const char* name, const WideChar* wideName, uint32_t mode) {
    return openWith(name, wideName, mode | kOpenRead | kOpenWrite, CREATE_NEW);
}

// Returns the byte count read, 0 at end of file or when a pipe's writer has closed, and -1 on any
// other failure.
int64_t platformRead(FileHandle f, void* data, size_t size) {
    DWORD got = 0;
    if (!ReadFile(sys(f), data, static_cast<DWORD>(size), &got, nullptr)) {
        // The write end of a pipe closed: that is the end of the data.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return -1;
    }
    return got;
}

// The count is stored whenever written is non-null, even on failure; true means only that the call
// succeeded, so a short write returns true with *written below size.
bool platformWrite(FileHandle f, const void* data, size_t size, size_t* written) {
    DWORD put = 0;
    BOOL ok = WriteFile(sys(f), data, static_cast<DWORD>(size), &put, nullptr);
    if (written) *written = put;
    return ok != 0;
}

// Any method other than kSeekCur or kSeekEnd, unknown values included, seeks from the start of the
// file.
bool platformSeek(FileHandle f, int64_t offset, int method) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    DWORD how = method == kSeekCur ? FILE_CURRENT : method == kSeekEnd ? FILE_END : FILE_BEGIN;
    return SetFilePointerEx(sys(f), distance, nullptr, how) != 0;
}

// Moving by zero from the current position reports that position without changing it.
int64_t platformTell(FileHandle f) {
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(sys(f), zero, &at, FILE_CURRENT)) return -1;
    return at.QuadPart;
}

// The file ends at the current position, so a caller seeks to the wanted length first.
bool platformTruncate(FileHandle f) { return SetEndOfFile(sys(f)) != 0; }
bool platformClose(FileHandle f) { return CloseHandle(sys(f)) != 0; }

// A null pointer leaves that time unchanged: its FILETIME local is filled only when the pointer is
// non-null, and only then is it passed to SetFileTime.
bool platformSetFileTimes(FileHandle f, const uint64_t* creation, const uint64_t* lastAccess,
                          const uint64_t* lastWrite) {
    FILETIME c, a, m;
    if (creation) c = toFt(*creation);
    if (lastAccess) a = toFt(*lastAccess);
    if (lastWrite) m = toFt(*lastWrite);
    return SetFileTime(sys(f), creation ? &c : nullptr, lastAccess ? &a : nullptr, lastWrite ? &m : nullptr) != 0;
}

// On failure, times is left untouched.
bool platformGetFileTimes(FileHandle f, PlatformFileTimes* times) {
    FILETIME c, a, m;
    if (!GetFileTime(sys(f), &c, &a, &m)) return false;
    times->creation = fromFt(c);
    times->lastAccess = fromFt(a);
    times->lastWrite = fromFt(m);
    return true;
}

// Character devices such as consoles, and pipes, count as devices; disk files and unknown types do
// not.
bool platformIsDevice(FileHandle f) {
    DWORD type = GetFileType(sys(f));
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// The volume serial number together with the 64-bit file index identifies a file, so two handles
// that give equal pairs refer to the same file. The outputs are left untouched on failure.
bool platformFileIdentity(FileHandle f, uint64_t* device, uint64_t* index) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(sys(f), &info)) return false;
    *device = info.dwVolumeSerialNumber;
    *index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// 0 is standard input, 1 standard output, and any other value standard error. A process without
// that handle gets nullptr, which becomes kInvalidFile just as INVALID_HANDLE_VALUE does.
FileHandle platformStandardHandle(int which) {
    DWORD id = which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE h = GetStdHandle(id);
    return h == INVALID_HANDLE_VALUE || h == nullptr ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

bool platformDeleteFile(const char* name, const WideChar* wideName) {
    return (useWide(wideName) ? DeleteFileW(w(wideName)) : DeleteFileA(name)) != 0;
}

// The wide call is made only when both names are wide; otherwise both narrow names go to
// MoveFileA, even when one wide name was given.
bool platformRenameFile(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo) {
    if (useWide(wideFrom) && useWide(wideTo)) return MoveFileW(w(wideFrom), w(wideTo)) != 0;
    return MoveFileA(from, to) != 0;
}

bool platformCreateFolder(const char* name, const WideChar* wideName) {
    return (useWide(wideName) ? CreateDirectoryW(w(wideName), nullptr) : CreateDirectoryA(name, nullptr)) != 0;
}

bool platformRemoveFolder(const char* name, const WideChar* wideName) {
    return (useWide(wideName) ? RemoveDirectoryW(w(wideName)) : RemoveDirectoryA(name)) != 0;
}

// The system value is returned as is, so a failure returns INVALID_FILE_ATTRIBUTES.
uint32_t platformGetAttributes(const char* name, const WideChar* wideName) {
    return useWide(wideName) ? GetFileAttributesW(w(wideName)) : GetFileAttributesA(name);
}

bool platformSetAttributes(const char* name, const WideChar* wideName, uint32_t attributes) {
    return (useWide(wideName) ? SetFileAttributesW(w(wideName), attributes) : SetFileAttributesA(name, attributes)) != 0;
}

// GetFullPathName returns the length without the zero on success, and the size it needs with the
// zero when the buffer is short, so n < size tells the two apart: with size 10, a 12-character
// path returns 13 and gives false.
bool platformFullPathName(const char* name, char* out, size_t size) {
    DWORD n = GetFullPathNameA(name, static_cast<DWORD>(size), out, nullptr);
    return n != 0 && n < size;
}

bool platformFullPathNameW(const WideChar* name, WideChar* out, size_t size) {
    DWORD n = GetFullPathNameW(w(name), static_cast<DWORD>(size), reinterpret_cast<LPWSTR>(out), nullptr);
    return n != 0 && n < size;
}

// Same rule as the full-name calls: a result of size or more means the buffer was too small.
bool platformCurrentFolder(char* out, size_t size) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
    return n != 0 && n < size;
}

bool platformSetCurrentFolder(const char* name, const WideChar* wideName) {
    return (useWide(wideName) ? SetCurrentDirectoryW(w(wideName)) : SetCurrentDirectoryA(name)) != 0;
}

// Same rule again: 0 means failure, and a result of size or more means the buffer was too small.
bool platformTempFolder(char* out, size_t size) {
    DWORD n = GetTempPathA(static_cast<DWORD>(size), out);
    return n != 0 && n < size;
}

bool platformHasWideCalls() { return (GetVersion() & 0x80000000u) == 0; }

// The fields are copied one by one because PlatformSystemTime is the program's own struct, not
// SYSTEMTIME.
bool platformFileTimeToSystemTime(uint64_t fileTime, PlatformSystemTime* out) {
    FILETIME ft = toFt(fileTime);
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st)) return false;
    out->year = st.wYear;
    out->month = st.wMonth;
    out->dayOfWeek = st.wDayOfWeek;
    out->day = st.wDay;
    out->hour = st.wHour;
    out->minute = st.wMinute;
    out->second = st.wSecond;
    out->milliseconds = st.wMilliseconds;
    return true;
}

bool platformSystemTimeToFileTime(const PlatformSystemTime* in, uint64_t* fileTime) {
    SYSTEMTIME st;
    st.wYear = in->year;
    st.wMonth = in->month;
    st.wDayOfWeek = in->dayOfWeek;
    st.wDay = in->day;
    st.wHour = in->hour;
    st.wMinute = in->minute;
    st.wSecond = in->second;
    st.wMilliseconds = in->milliseconds;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    *fileTime = fromFt(ft);
    return true;
}

// Applies the current time-zone bias; platformLocalToFileTime applies it the other way.
bool platformFileTimeToLocal(uint64_t utc, uint64_t* local) {
    FILETIME in = toFt(utc), out;
    if (!FileTimeToLocalFileTime(&in, &out)) return false;
    *local = fromFt(out);
    return true;
}

bool platformLocalToFileTime(uint64_t local, uint64_t* utc) {
    FILETIME in = toFt(local), out;
    if (!LocalFileTimeToFileTime(&in, &out)) return false;
    *utc = fromFt(out);
    return true;
}

// The current UTC time, in the FILETIME unit of 100 ns since 1601.
uint64_t platformCurrentFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return fromFt(ft);
}

bool platformDeleteTree(const char* name) {
    // The shell's file operation wants a full name, ended by two zeros.
    char from[MAX_PATH * 4 + 2];
    // One byte is held back for the list's second zero: GetFullPathName puts the first zero at
    // from[n], and from[n + 1] ends the list. A result of sizeof from - 1 or more means the name
    // did not fit.
    DWORD n = GetFullPathNameA(name, sizeof from - 1, from, nullptr);
    if (n == 0 || n >= sizeof from - 1) return false;
    from[n + 1] = 0;
    SHFILEOPSTRUCTA operation;
    ZeroMemory(&operation, sizeof operation);
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    // The shell asks no questions and shows no progress window.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT;
    // Both a zero result and no aborted operation are required, because the shell can return zero
    // while having skipped part of the work.
    return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

// A null target with the delay flag records the name to be deleted at the next restart; nothing is
// deleted now.
bool platformDeleteAtRestart(const char* name) {
    return MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}
