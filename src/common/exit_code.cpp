/*
 * Keeps the process exit code by priority and runs the fatal stop through registered cleanup and
 * exit hooks.
 */
#include "common/exit_code.h"

#include "common/messages.h"
#include "common/user_interface.h"
#include "platform/platform.h"

namespace {
FatalExitHook gFatalExitHook = nullptr;
FatalCleanup gFatalCleanup = nullptr;
}

void setFatalExitHook(FatalExitHook hook) { gFatalExitHook = hook; }
void setFatalCleanup(FatalCleanup cleanup) { gFatalCleanup = cleanup; }

void setExitCode(int code) {
    // Warning and user break fill only an empty code, and fatal replaces only empty or warning.
    // Any other code always overwrites: warning then fatal gives 2, fatal then warning stays 2.
    switch (code) {
    case ExitWarning:
    case ExitUserBreak:
        if (gProcess.exit.exitCode == 0) gProcess.exit.exitCode = code;
        break;
    case ExitFatal:
        if (gProcess.exit.exitCode == 0 || gProcess.exit.exitCode == ExitWarning) gProcess.exit.exitCode = code;
        break;
    default:
        gProcess.exit.exitCode = code;
        break;
    }
    // Every call is counted, even when the code stays the same.
    gProcess.exit.errorCount++;
}

void resetExitCode() { gProcess.exit = ExitCodeState{0, 0}; }

void fatalError(int code) {
    setExitCode(code);
    // Cleanup runs before the interface shows the final state. The platform exit comes last, so a
    // hook that returns still ends the process.
    if (gFatalCleanup) gFatalCleanup();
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

// The file name is not used; the message is shown without one.
void fatalCloseError(const char*) {
    reportError(loadText(MsgCloseError));
    fatalError(ExitFatal);
}

// Ends without any message.
void fatalSeekError(const char*) { fatalError(ExitFatal); }

void reportOpenError(const char* fileName) { reportError(loadText(MsgCannotOpen), fileName); }
void reportCreateError(const char* fileName) { reportError(loadText(MsgCannotCreate), fileName); }
