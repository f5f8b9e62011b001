/*
 * Keeps the process-wide exit code and error count, and the fatal path. Each setExitCode call
 * counts one error; fatalError and its wrappers report, close open disk files, notify the
 * interface, call the optional hook and end the process.
 */
#include "extract/exit_code.h"

#include "archive/disk_file.h"
#include "frame/messages.h"
#include "frame/ui_callbacks.h"
#include "platform/platform.h"

ExitCodeState gExitState = {0, 0};

namespace {
FatalExitHook gFatalExitHook = nullptr;
}

void setFatalExitHook(FatalExitHook hook) { gFatalExitHook = hook; }

// A warning or user break is kept only when no code is set, fatal replaces none or a warning, and
// any other code always overwrites; ExitCrc then ExitWarning keeps 3.
void setExitCode(int code) {
    switch (code) {
    case ExitWarning:
    case ExitUserBreak:
        if (gExitState.exitCode == 0) gExitState.exitCode = code;
        break;
    case ExitFatal:
        if (gExitState.exitCode == 0 || gExitState.exitCode == ExitWarning) gExitState.exitCode = code;
        break;
    default:
        gExitState.exitCode = code;
        break;
    }
    gExitState.errorCount++;
}

void resetExitCode() {
    gExitState.exitCode = 0;
    gExitState.errorCount = 0;
}

void fatalError(int code) {
    setExitCode(code);
    DiskFile::closeAll();
    ui()->stopOnFatalError();
    if (gFatalExitHook) gFatalExitHook(code);
    platformExitProcess(code);
}

void outOfMemory() {
    logError("%s", loadText(MsgNoMemory));
    fatalError(ExitMemory);
}

void fatalReadError(const char* fileName) {
    reportError(loadText(MsgReadError), fileName);
    fatalError(ExitFatal);
}

void fatalWriteError(const char* fileName) {
    reportError(loadText(MsgWriteError), fileName);
    fatalError(ExitWrite);
}

void fatalCloseError(const char*) {
    reportError(loadText(MsgCloseError));
    fatalError(ExitFatal);
}

void fatalSeekError(const char*) { fatalError(ExitFatal); }

void reportOpenError(const char* fileName) { reportError(loadText(MsgCannotOpen), fileName); }
void reportCreateError(const char* fileName) { reportError(loadText(MsgCannotCreate), fileName); }
