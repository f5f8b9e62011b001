// Starts a program with a command line taken verbatim from the environment
// variable KX_COMMAND_LINE, waits for it and ends with its exit code. Lets the
// end-to-end tests hand the module quoting that Wine's argv translation
// would otherwise rewrite.
#include <windows.h>

#include <cstdio>

int main() {
    static char line[32768];
    DWORD length = GetEnvironmentVariableA("KX_COMMAND_LINE", line, sizeof line);
    if (length == 0 || length >= sizeof line) {
        fprintf(stderr, "run_line: KX_COMMAND_LINE is not set\n");
        return 250;
    }
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fprintf(stderr, "run_line: cannot start (error %lu)\n", GetLastError());
        return 251;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 252;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
