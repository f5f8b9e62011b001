// The start dialog "STARTDLG": destination, text area / information window,
// progress bar, and the Install handler that drives one extraction run.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "common/exit_code.h"
#include "common/messages.h"
#include "common/user_interface.h"
#include "crypt/key_cache.h"
#include "extract/archive_comment.h"
#include "extract/extract_archive.h"
#include "files/disk_file.h"
#include "files/path_names.h"
#include "frame/dialog_translation_win32.h"
#include "frame/html_view_win32.h"
#include "frame/information_window_win32.h"
#include "frame/launch_options.h"
#include "frame/progress_bar_win32.h"
#include "frame/start_dialog_win32.h"
#include "platform/secure_wipe.h"
#include "resources/resource_ids.h"
#include "script/remembered_path.h"
#include "script/script_state.h"
#include "script/temp_folder.h"
#include "text/format_text.h"

DialogFlags gDialogFlags;
HWND gMainWindow = nullptr;

namespace {

const size_t kFolderSize = 1024;

// Puts the rich edit control in place of the plain edit 103; the plain edit
// stays when the rich edit cannot be made (the log then has no colours).
void replaceTextAreaByRichEdit(HWND window) {
    HWND edit = GetDlgItem(window, IDC_TEXTAREA);
    if (!edit) return;
    RECT box;
    GetWindowRect(edit, &box);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
    const DWORD style = 0x50A10844;  // child, visible, border, vscroll, tabstop, multiline, autovscroll, read-only
    HWND rich = nullptr;
    // riched32's class first; the 2.0 class is what newer systems offer anyway.
    const char* classes[] = {"RichEdit", "RichEdit20A"};
    for (const char* name : classes) {
        rich = CreateWindowExA(0, name, "", style, box.left, box.top, box.right - box.left + 1,
                               box.bottom - box.top + 1, window, reinterpret_cast<HMENU>(IDC_TEXTAREA),
                               gModuleInstance, nullptr);
        if (rich) break;
    }
    if (!rich) return;
    SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(edit);
    SendMessageA(rich, WM_SETFONT, SendMessageA(window, WM_GETFONT, 0, 0), 0);
    SendMessageA(rich, EM_EXLIMITTEXT, 0, 4194304);
}

// The default introduction: the string-table entries, each after a blank.
void showIntroduction() {
    GrowArray<char> intro;
    for (int id = MsgIntro1; id <= MsgIntro6; id++) {
        const char* part = loadText(id);
        intro.append(" ", 1);
        intro.append(part, strlen(part));
    }
    intro.append("", 1);
    showText(gStartTextView, textArea(), intro.data());
}

// Folder picker rooted at the desktop; true with the chosen folder in path.
bool browseForFolder(HWND owner, const char* title, char* path) {
    HRESULT ole = OleInitialize(nullptr);
    BROWSEINFOA info;
    memset(&info, 0, sizeof info);
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    char chosen[MAX_PATH];
    info.pszDisplayName = chosen;
    bool ok = false;
    LPITEMIDLIST items = SHBrowseForFolderA(&info);
    if (items) {
        ok = SHGetPathFromIDListA(items, chosen) != FALSE;
        if (ok) lstrcpynA(path, chosen, kFolderSize);
        CoTaskMemFree(items);
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    return ok;
}

// Completion of typed folder names, only when the shell's helper library is
// already in the process (the module does not load it for this).
void enableAutoComplete(HWND window) {
    HMODULE shellHelpers = GetModuleHandleA("shlwapi.dll");
    if (!shellHelpers) return;
    typedef HRESULT(WINAPI * AutoComplete)(HWND, DWORD);
    AutoComplete complete =
        reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shellHelpers, "SHAutoComplete")));
    if (!complete) return;
    char className[16];
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpiA(className, "EDIT") != 0) window = FindWindowExA(window, nullptr, "EDIT", nullptr);
    if (window) complete(window, 0x10);
}

void setInstallText(int id) { SetDlgItemTextA(gMainWindow, IDOK, loadText(id)); }

void enableInputs(HWND window, bool enable) {
    EnableWindow(GetDlgItem(window, IDC_BROWSE), enable);
    EnableWindow(GetDlgItem(window, IDC_DESTINATION), enable);
    EnableWindow(GetDlgItem(window, IDOK), enable);
}

void onInitDialog(HWND window) {
    gMainWindow = window;
    if (gModuleIcon) SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gModuleIcon));
    if (gSidebarBitmap)
        SendDlgItemMessageA(window, IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(gSidebarBitmap));

    replaceTextAreaByRichEdit(window);

    char folder[kFolderSize];
    if (gLaunchOptions.destinationFolder[0]) {
        lstrcpynA(folder, gLaunchOptions.destinationFolder, sizeof folder);
    } else {
        DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
        if (length == 0 || length >= sizeof folder) folder[0] = 0;
    }
    SetDlgItemTextA(window, IDC_DESTINATION, folder);
    enableAutoComplete(GetDlgItem(window, IDC_DESTINATION));

    gDialogFlags.logShown = false;
    readArchiveComment(gModuleFileName, *gCommentText);
    size_t commentLength = gCommentText->size();

    if (commentLength > 0) runScriptPass(window, OptionsPass);
    if (!gDialogFlags.logShown && gLaunchOptions.silentMode == 0) showIntroduction();

    if (commentLength > 0) {
        runScriptPass(window, DisplayPass);
        if (gScript.introText.text != nullptr && gLaunchOptions.silentMode == 0)
            showText(gStartTextView, textArea(), gScript.introText.text);
        freeHeapText(gScript.introText);
        if (gLaunchOptions.silentMode != 1 &&
            DialogBoxParamA(gModuleInstance, "LICENSEDLG", nullptr, licenseDialogProc, 0) == 0) {
            gProcess.runState = StopRequested;
            EndDialog(window, 1);
            return;
        }
        runScriptPass(window, TempFolderPass);
    }

    if (gLaunchOptions.silentMode == 2) EnableWindow(GetDlgItem(window, IDC_DESTINATION), FALSE);
    if (gScript.tempModeActive) {
        EnableWindow(GetDlgItem(window, IDC_BROWSE), FALSE);
        EnableWindow(GetDlgItem(window, IDC_DESTINATION), FALSE);
    }

    if (gLaunchOptions.silentMode != 0 && gProcess.runState == Running) {
        // Mode 1 runs everything before the dialog is ever drawn.
        if (gLaunchOptions.silentMode == 1) {
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        } else {
            // The template is not visible by itself; show it before the
            // posted Install runs, or the run would happen out of sight.
            ShowWindow(window, SW_SHOW);
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    if (gDialogFlags.fatalStop) setInstallText(MsgClose);
}

// Starts this module again with raised rights; true when it started.
bool restartWithRights(HWND window, const char* destination) {
    char parameters[3300];
    char passwordSwitch[Password::kCapacity + 8] = "";
    if (gLaunchOptions.passwordGiven)
        formatText(passwordSwitch, sizeof passwordSwitch, " \"-p%s\"", gLaunchOptions.launchPassword.text());
    // An unattended run stays unattended in the copy: nobody is there to
    // press a button in its dialog.
    formatText(parameters, sizeof parameters, "-el %s \"-d%s\"%s \"-sp%s\"", unattendedRun() ? "-s" : "-s2",
               destination, passwordSwitch, gLaunchOptions.setupParameters);
    secureWipe(passwordSwitch, sizeof passwordSwitch);
    SHELLEXECUTEINFOA run;
    memset(&run, 0, sizeof run);
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.hwnd = window;
    run.lpVerb = "runas";
    run.lpFile = gModuleFileName;
    run.lpParameters = parameters;
    run.lpDirectory = ".";
    run.nShow = SW_SHOWNORMAL;
    bool started = ShellExecuteExA(&run) != FALSE && run.hProcess != nullptr;
    secureWipe(parameters, sizeof parameters);
    if (!started) return false;
    WaitForInputIdle(run.hProcess, 10000);
    Sleep(500);
    gElevatedProcess = run.hProcess;
    return true;
}

// Creates and enters the destination; false when it cannot be used.
bool enterDestination(const char* destination, bool& needsRights) {
    if (!createPath(destination, nullptr, false)) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND) needsRights = true;
    }
    if (!SetCurrentDirectoryA(destination)) {
        if (GetLastError() == ERROR_ACCESS_DENIED) needsRights = true;
        return false;
    }
    if (gLaunchOptions.elevatedLaunch) return true;
    // A folder that can be entered may still refuse new files.
    char probeName[64];
    formatText(probeName, sizeof probeName, "__tmp_zam_sfx_access_check_%lu", GetTickCount());
    DiskFile probe;  // deletes the file it created when it goes
    if (!probe.create(probeName, nullptr)) {
        if (GetLastError() == ERROR_ACCESS_DENIED) needsRights = true;
        return false;
    }
    return true;
}

void showSummary() {
    showPendingLogLines();  // the box tells the user to read them
    int id = MsgErrorsSummary;
    if (gProcess.exit.exitCode == ExitCreate) id = MsgCreateSummary;
    if (gProcess.exit.exitCode == ExitCrc) id = MsgCorruptSummary;
    char text[256];
    lstrcpynA(text, loadText(id), sizeof text);
    MessageBoxA(gMainWindow, text, loadText(MsgError), MB_OK | MB_ICONEXCLAMATION);
}

void onInstall(HWND window) {
    char destination[kFolderSize];
    GetDlgItemTextA(window, IDC_DESTINATION, destination, sizeof destination);
    // Folders are made one level at a time at each '\'; '/' is typed too.
    // No lead byte takes '/' as its second byte, so this is safe byte-wise.
    for (char* p = destination; *p != 0; p++)
        if (*p == '/') *p = '\\';

    if (gDialogFlags.closeMode || gDialogFlags.fatalStop) {
        if (gDialogFlags.fatalStop) gProcess.runState = Closed;
        EndDialog(window, 1);
        return;
    }

    if (gDialogFlags.loggedErrorCount == 0) clearLogWindow();
    SetFocus(textArea());

    bool needsRights = false;
    if (!enterDestination(destination, needsRights)) {
        if (gLaunchOptions.elevatedLaunch) needsRights = false;
        if (!needsRights || !restartWithRights(window, destination)) {
            // An unattended run does not wait for a click; its exit code tells.
            if (!unattendedRun()) {
                char text[1400];
                formatText(text, sizeof text, "\"%s\"\n%s", destination, loadText(MsgNotAccessible));
                MessageBoxA(window, text, loadText(MsgError), MB_OK | MB_ICONEXCLAMATION);
            }
            setExitCode(ExitWarning);
            gDialogFlags.loggedErrorCount++;
        }
        EndDialog(window, 0);
        return;
    }

    rememberPath(destination);

    gDialogFlags.extracting = true;
    enableInputs(window, false);

    runScriptPass(window, PresetupPass);
    runScriptPass(window, DeletePass);

    extractArchive(gModuleFileName);

    runScriptPass(window, ShortcutPass);
    if (gProcess.runState == Running && gDialogFlags.loggedErrorCount == 0 && gElevatedProcess == nullptr)
        runScriptPass(nullptr, SetupPass);

    EnableWindow(GetDlgItem(window, IDOK), TRUE);
    gDialogFlags.extracting = false;

    if (gDialogFlags.loggedErrorCount > 0 && gProcess.runState == Running) {
        // Nobody reads the window of an unattended run; the exit code tells.
        if (unattendedRun()) {
            EndDialog(window, 1);
            return;
        }
        gDialogFlags.closeMode = true;
        setInstallText(MsgClose);
        ShowWindow(window, SW_SHOW);
        showSummary();
        return;
    }
    EndDialog(window, 1);
}

void onCancel(HWND window) {
    if (gDialogFlags.extracting) gProcess.runState = StopRequested;
    if (!(gDialogFlags.extracting && gDialogFlags.loggedErrorCount > 0)) {
        gProcess.runState = Closed;
        EndDialog(window, 0);
    }
}

}  // namespace

bool unattendedRun() { return gLaunchOptions.silentSwitch && gLaunchOptions.silentMode == 1; }

INT_PTR CALLBACK startDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    dialogMessageHook(window, message, "STARTDLG");
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog(window);
        return TRUE;
    case WM_SHOWWINDOW:
        // What was logged and reached while the dialog was hidden goes in
        // before it is drawn.
        if (wParam) {
            showPendingLogLines();
            showPendingProgress();
        }
        break;
    case WM_TIMER:
        if (onLogTimer(wParam)) return TRUE;
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            onInstall(window);
            return TRUE;
        case IDCANCEL:
            onCancel(window);
            return TRUE;
        case IDC_BROWSE: {
            char folder[kFolderSize];
            if (browseForFolder(window, loadText(MsgSelectFolder), folder))
                SetDlgItemTextA(window, IDC_DESTINATION, folder);
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}

bool pumpOneWindowMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return true;
    }
    if (gMainWindow && IsDialogMessageA(gMainWindow, &message)) return true;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

void wipeSecrets() {
    gLaunchOptions.launchPassword.wipe();
    clearKeyCache();
}

namespace {

// Keeps the dialog up until the user closes it.
void waitForClose() {
    ShowWindow(gMainWindow, SW_SHOW);
    showPendingLogLines();
    EnableWindow(GetDlgItem(gMainWindow, IDOK), TRUE);
    if (gCommentText->size() == 0 && !gDialogFlags.logShown) SendMessageA(gMainWindow, WM_COMMAND, IDOK, 0);
    while (gProcess.runState != Closed) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
        pumpOneWindowMessage();
    }
}

}  // namespace

void stopStartDialogOnFatalError() {
    // Nothing is decrypted after a fatal stop.
    wipeSecrets();
    gDialogFlags.closeMode = true;
    if (gMainWindow) setInstallText(MsgClose);
    gDialogFlags.extracting = false;
    gDialogFlags.fatalStop = true;
    if (gMainWindow) {
        if (unattendedRun())
            gProcess.runState = Closed;
        else
            waitForClose();
    }
    if (gScript.tempModeActive) removeTempFolder();
}
