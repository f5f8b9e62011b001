// Starting the Setup and Presetup programs through the shell.
#include <windows.h>
#include <shellapi.h>

#include "script/script_state.h"
#include "script/setup_actions_win32.h"
#include "script/setup_program.h"

// Polls in 10 ms slices, so a failed wait ends the loop as well as the process ending. Removing
// messages without dispatching them keeps this thread's queue from filling while nothing is
// processed.
void waitForProcess(HANDLE process) {
    while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    }
}

void runSetupProgram(const char* commandLine, bool isPresetup, HWND startDialog, const char* setupParameters) {
    SetupProgram program;
    if (!prepareSetupProgram(commandLine, isPresetup, gScript.tempModeActive, setupParameters, program)) return;

    SHELLEXECUTEINFOA run;
    ZeroMemory(&run, sizeof run);
    run.cbSize = sizeof run;
    // NOCLOSEPROCESS is what returns hProcess for the wait below; NO_UI keeps the first failure
    // silent so that only the retry shows the shell's error.
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    run.nShow = SW_SHOWNORMAL;
    run.lpVerb = program.install ? "Install" : nullptr;
    run.lpFile = program.file;
    run.lpParameters = program.parameters[0] != 0 ? program.parameters : nullptr;
    if (!ShellExecuteExA(&run)) {
        // Once more with the shell's own error display, under the name as written.
        run.fMask &= ~static_cast<ULONG>(SEE_MASK_FLAG_NO_UI);
        run.lpFile = program.retryFile;
        if (!ShellExecuteExA(&run)) return;
    }

    bool hidden = false;
    if (program.waitForEnd) {
        // The start dialog is hidden only when it is a live, visible window, and it is shown again
        // only if it was hidden here.
        if (startDialog != nullptr && IsWindow(startDialog) && IsWindowVisible(startDialog)) {
            ShowWindow(startDialog, SW_HIDE);
            hidden = true;
        }
        if (run.hProcess != nullptr) {
            // Waits up to 2000 ms for the program to become idle before the full wait.
            WaitForInputIdle(run.hProcess, 2000);
            waitForProcess(run.hProcess);
        }
    }
    if (run.hProcess != nullptr) CloseHandle(run.hProcess);
    if (program.sleepAfter != 0) Sleep(program.sleepAfter);
    if (hidden) ShowWindow(startDialog, SW_SHOWNORMAL);
}
