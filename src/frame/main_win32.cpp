// Entry point of the module: start-up, the start dialog, shutdown. The
// module links without the C runtime's start-up code (no argument vector,
// TLS directory, exception filter or exit-time list): it reads its command
// line itself and always ends through exitModule, which keeps the atexit
// list. What it still links of the runtimes needs no start-up: msvcrt.dll
// sets itself up when it is loaded, libgcc's helpers (stack probe, 64-bit
// division) and libstdc++'s std::nothrow are plain code and data.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "common/exit_code.h"
#include "common/user_interface.h"
#include "frame/dialog_translation_win32.h"
#include "frame/exit_list_win32.h"
#include "frame/html_view_win32.h"
#include "frame/launch_options.h"
#include "frame/message_table.h"
#include "frame/start_dialog_win32.h"
#include "frame/system_library_win32.h"
#include "resources/resource_ids.h"
#include "script/script_state.h"
#include "script/setup_actions_win32.h"
#include "script/temp_folder.h"
#include "text/char_conv.h"

HINSTANCE gModuleInstance = nullptr;
HICON gModuleIcon = nullptr;
HBITMAP gSidebarBitmap = nullptr;
char gModuleFileName[1024];
HANDLE gElevatedProcess = nullptr;
GrowArray<char>* gCommentText = nullptr;

UserInterface* dialogInterface();

namespace {

// Installers are started from download folders, where a planted DLL of a
// system name would otherwise be loaded from next to the module. Restrict
// later loads to system32 before anything else is loaded.
void restrictDllSearch() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDirs)(DWORD);
    SetDefaultDirs setDefault =
        kernel ? reinterpret_cast<SetDefaultDirs>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
               : nullptr;
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Also takes the current folder out of the search on systems without it.
    SetDllDirectoryA("");
}

}  // namespace

// The main routine; never returns.
[[noreturn]] static void runModule() {
    resetProcessState();
    setFatalExitHook(exitModule);
    restrictDllSearch();
    buildLeadByteTable();

    const char* commandLine = GetCommandLineA();
    if (commandLine != nullptr) {
        parseCommandLine(commandLine);
        SetEnvironmentVariableA("sfxcmd", commandLine);
    }
    DWORD nameLength = GetModuleFileNameA(nullptr, gModuleFileName, sizeof gModuleFileName);
    if (nameLength >= sizeof gModuleFileName) nameLength = 0;  // cut: unusable as a file name
    gModuleFileName[nameLength] = 0;
    SetEnvironmentVariableA("sfxname", gModuleFileName);

    gModuleInstance = GetModuleHandleA(nullptr);
    gModuleIcon = LoadIconA(gModuleInstance, MAKEINTRESOURCEA(IDI_MODULE));
    gSidebarBitmap = LoadBitmapA(gModuleInstance, MAKEINTRESOURCEA(IDB_SIDEBAR));

    HMODULE richEdit1 = loadSystemLibrary("riched32.dll");
    HMODULE richEdit2 = loadSystemLibrary("riched20.dll");
    InitCommonControls();
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0x7FF};
    InitCommonControlsEx(&controls);

    // The translation block of this file and the reading direction, before
    // the first dialog and the first text.
    loadMessageTable(gModuleFileName);
    setReadingDirection(gModuleInstance);

    GrowArray<char> comment;
    gCommentText = &comment;
    setUserInterface(dialogInterface());

    // A dialog that cannot even be made must not end as a success.
    if (DialogBoxParamA(gModuleInstance, "STARTDLG", nullptr, startDialogProc, 0) == -1 && gProcess.exit.exitCode == 0)
        setExitCode(ExitFatal);

    gMainWindow = nullptr;
    destroyView(gStartTextView);
    destroyView(gLicenseTextView);
    if (richEdit1) FreeLibrary(richEdit1);
    if (richEdit2) FreeLibrary(richEdit2);
    if (gScript.tempModeActive) removeTempFolder();
    wipeSecrets();
    gCommentText = nullptr;
    comment.reset();
    freeHeapText(gScript.introText);
    freeHeapText(gScript.licenseText);
    if (gModuleIcon) DestroyIcon(gModuleIcon);
    if (gSidebarBitmap) DeleteObject(gSidebarBitmap);

    if (gProcess.exit.exitCode == 0 && gProcess.runState != Running) setExitCode(ExitUserBreak);
    gProcess.runState = Closed;
    if (gElevatedProcess) {
        // The copy did the work, so its result is the run's result: a copy
        // that could not install must not end this one with success.
        waitForProcess(gElevatedProcess);
        DWORD code = 0;
        if (GetExitCodeProcess(gElevatedProcess, &code)) gProcess.exit.exitCode = int(code);
        CloseHandle(gElevatedProcess);
    }
    exitModule(gProcess.exit.exitCode);
}

// The constructors the linker collected between the two list ends (-1
// first, 0 last), run last to first as the compiler's own start-up does.
// The module has none (its tests check the link map); one that appears
// still runs, and the destructor it registers with atexit runs in
// exitModule.
extern "C" void (*__CTOR_LIST__[])();

static void runStaticConstructors() {
    size_t count = 0;
    while (__CTOR_LIST__[count + 1] != nullptr) count++;
    for (; count > 0; count--) __CTOR_LIST__[count]();
}

// The process starts here (the linker's entry point). The system promises
// only a 4-byte aligned stack, which is what the module is compiled for.
extern "C" [[noreturn]] void moduleEntry() {
    runStaticConstructors();
    runModule();
}
