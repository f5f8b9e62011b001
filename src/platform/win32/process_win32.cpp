// Process-level services on Win32.
#include <windows.h>

#include "platform/environment.h"
#include "platform/platform.h"

uint32_t platformLastError() { return GetLastError(); }
void platformSetLastError(uint32_t code) { SetLastError(code); }
void platformExitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }
uint32_t platformTickCount() { return GetTickCount(); }

bool platformGetEnv(const char* name, char* out, size_t size) {
    DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
    return n != 0 && n < size;
}

bool platformSetEnv(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != 0; }

const char* platformCommandLine() { return GetCommandLineA(); }

bool platformModuleFileName(char* out, size_t size) {
    DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
    return n != 0 && n < size;
}

void platformExpandEnvironment(const char* text, char* out, size_t size) {
    out[0] = 0;
    DWORD needed = ExpandEnvironmentStringsA(text, out, static_cast<DWORD>(size));
    if (needed == 0) {
        lstrcpynA(out, text, static_cast<int>(size));
        return;
    }
    // The ANSI call may want one byte beyond the count it reports.
    if (needed < size) return;
    // Longer than the buffer: expand in full on the heap and keep the front.
    char* whole = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, needed + 1));
    if (whole != nullptr && ExpandEnvironmentStringsA(text, whole, needed + 1) != 0)
        lstrcpynA(out, whole, static_cast<int>(size));
    else
        lstrcpynA(out, text, static_cast<int>(size));
    if (whole != nullptr) HeapFree(GetProcessHeap(), 0, whole);
}
