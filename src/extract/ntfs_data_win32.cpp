// The Windows side of security data: privileges and the set-security call.
#include <windows.h>

#include "extract/ntfs_data.h"
#include "platform/file_system.h"

namespace {

bool gPrivilegesTried = false;
bool gSecurityPrivilegeEnabled = false;

bool enableOnePrivilege(HANDLE token, const wchar_t* name) {
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return false;
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) return false;
    // Success with ERROR_NOT_ALL_ASSIGNED means the privilege is not held.
    return GetLastError() == ERROR_SUCCESS;
}

// Runs once per process; a failure is not tried again.
void enablePrivileges() {
    if (gPrivilegesTried) return;
    gPrivilegesTried = true;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    if (enableOnePrivilege(token, L"SeSecurityPrivilege")) gSecurityPrivilegeEnabled = true;
    enableOnePrivilege(token, L"SeRestorePrivilege");
    CloseHandle(token);
}

}  // namespace

bool ntfsDataSupported() { return platformHasWideCalls(); }

bool ntfsStreamsSupported(const WideChar* itemPath) {
    wchar_t full[MAX_PATH + 1024], root[MAX_PATH + 1024];
    DWORD n = GetFullPathNameW(reinterpret_cast<const wchar_t*>(itemPath), MAX_PATH + 1024, full, nullptr);
    DWORD flags = 0;
    // When the volume cannot be asked, creating the stream tells.
    if (n == 0 || n >= MAX_PATH + 1024 || !GetVolumePathNameW(full, root, MAX_PATH + 1024) ||
        !GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_NAMED_STREAMS) != 0;
}

bool ntfsApplySecurity(const char* path, const WideChar* widePath, const uint8_t* descriptor, size_t size) {
    if (descriptor == nullptr || size == 0) return false;
    enablePrivileges();
    SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (gSecurityPrivilegeEnabled) what |= SACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR sd = const_cast<uint8_t*>(descriptor);
    if (widePath != nullptr && widePath[0] != 0)
        return SetFileSecurityW(reinterpret_cast<const wchar_t*>(widePath), what, sd) != 0;
    return SetFileSecurityA(path, what, sd) != 0;
}
