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
