// State and entry points shared by the module's frame: the main routine, the
// start dialog, its user interface and the prompts. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/grow_array.h"
#include "common/user_interface.h"
#include "script/script_keywords.h"

// The start dialog's standing state; overwriteAll and skipAllExisting are the
// replace prompt's standing answers (the setup script sets them too).
struct DialogFlags {
    bool logShown;
    bool closeMode;
    bool extracting;
    bool fatalStop;
    int loggedErrorCount;
    bool overwriteAll;
    bool skipAllExisting;
};

extern DialogFlags gDialogFlags;
// The start dialog while it exists, else nullptr; owner of every prompt.
extern HWND gMainWindow;
extern HINSTANCE gModuleInstance;
extern HICON gModuleIcon;
extern HBITMAP gSidebarBitmap;
extern char gModuleFileName[1024];
// A copy of the module started with raised rights, waited for at the end.
extern HANDLE gElevatedProcess;
// The archive comment, owned by the main routine for the whole dialog.
extern GrowArray<char>* gCommentText;

INT_PTR CALLBACK startDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dispatches at most one waiting window message; false when none waited.
bool pumpOneWindowMessage();
// Wipes the password of the run and the derived keys; the process exits
// without running exit-time handlers.
void wipeSecrets();
// What a fatal error leaves on screen before the process ends.
void stopStartDialogOnFatalError();
// Runs one pass of the setup script over the archive comment, for the
// dialog `window` (nullptr for the Setup pass).
void runScriptPass(HWND window, ScriptPass pass);
// The license dialog "LICENSEDLG": 1 for Accept (or no license), 0 for Decline.
INT_PTR CALLBACK licenseDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The replace, password and next-volume prompts (owned by the start dialog).
bool promptPassword(PasswordPurpose purpose, const char* fileName, Password& out);
bool promptNextVolume(NameBuffer& volumeName);
ReplaceResult promptReplace(NameBuffer& fileName, uint32_t newSize, uint32_t newDosTime);

// True when nobody is expected to answer: the command line asked for silent
// mode 1, so a question or a summary box would wait for ever.
bool unattendedRun();
