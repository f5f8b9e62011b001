// Process-wide exit code with its priority rule, and the fatal path.
#pragma once
#include <cstdint>

#include "common/process_state.h"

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

void setExitCode(int code);
void resetExitCode();

// Ends the run: sets the code, runs the registered cleanup (which deletes
// unfinished output), lets the interface show the final state, ends the
// process with `code`.
[[noreturn]] void fatalError(int code);
[[noreturn]] void outOfMemory();
[[noreturn]] void fatalReadError(const char* fileName);
[[noreturn]] void fatalWriteError(const char* fileName);
[[noreturn]] void fatalCloseError(const char* fileName);
[[noreturn]] void fatalSeekError(const char* fileName);
void reportOpenError(const char* fileName);
void reportCreateError(const char* fileName);

// Work to run on a fatal stop before the process ends; the file layer
// registers the closing of its open files. nullptr: none.
using FatalCleanup = void (*)();
void setFatalCleanup(FatalCleanup cleanup);

// Tests and fuzzers replace the final process exit (the hook must not return;
// if it does, the process ends anyway). nullptr restores the default.
using FatalExitHook = void (*)(int code);
void setFatalExitHook(FatalExitHook hook);
