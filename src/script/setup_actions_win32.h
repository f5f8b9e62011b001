// The setup actions that need the Windows shell: starting the Setup and
// Presetup programs (and waiting for a process while the message queue is
// kept from filling up) and writing shell links. Windows only.
#pragma once
#include <windows.h>

#include "script/script_parameters.h"

// Starts one Setup or Presetup command line. startDialog (may be nullptr) is
// hidden while the module waits for the program. setupParameters: -sp.
void runSetupProgram(const char* commandLine, bool isPresetup, HWND startDialog, const char* setupParameters);
// Waits until the process ends (or the handle is invalid), removing one
// pending window message every 10 ms without dispatching it.
void waitForProcess(HANDLE process);
// One Shortcut command; failures make no shortcut, silently.
void createShortcut(const ScriptParameters& parameters);
