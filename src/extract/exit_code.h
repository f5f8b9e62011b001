// Process-wide exit code with its priority rule, and the fatal path.
#pragma once
#include <cstdint>

enum ExitCodes : int {
    ExitSuccess = 0,
    ExitWarning = 1,
    ExitFatal = 2,
    ExitCrc = 3,
    ExitWrite = 5,
    ExitOpen = 6,
    ExitMemory = 8,
    ExitCreate = 9,
    ExitUserBreak = 255,
};

struct ExitCodeState {
    int32_t exitCode;
    int32_t errorCount;
};

extern ExitCodeState gExitState;

void setExitCode(int code);
void resetExitCode();

// Ends the run: sets the code, deletes unfinished output (closeAll), lets the
// interface show the final state, ends the process with `code`.
[[noreturn]] void fatalError(int code);
[[noreturn]] void outOfMemory();
[[noreturn]] void fatalReadError(const char* fileName);
[[noreturn]] void fatalWriteError(const char* fileName);
[[noreturn]] void fatalCloseError(const char* fileName);
[[noreturn]] void fatalSeekError(const char* fileName);
void reportOpenError(const char* fileName);
void reportCreateError(const char* fileName);

// Tests and fuzzers replace the final process exit (the hook must not return;
// if it does, the process ends anyway). nullptr restores the default.
using FatalExitHook = void (*)(int code);
void setFatalExitHook(FatalExitHook hook);
