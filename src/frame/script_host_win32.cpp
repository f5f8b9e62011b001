// The setup script in the module: the host through which the runner reaches
// the dialogs, the registry and the setup actions, and the one call with
// which the dialogs run a pass over the archive comment.
#include <windows.h>

#include <cstring>

#include "frame/launch_options.h"
#include "frame/start_dialog_win32.h"
#include "platform/registry.h"
#include "resources/resource_ids.h"
#include "script/delete_matches.h"
#include "script/remembered_path.h"
#include "script/setup_actions_win32.h"
#include "script/setup_script.h"
#include "script/temp_folder.h"

namespace {

// Connects the setup script runner to the start dialog. runScriptPass builds a fresh host and
// option set for each pass, and runSetupScript calls back into the host to set titles, show the
// destination, read the registry, run programs, ask questions and create shortcuts or delete
// matches. Calls on window_ are skipped when it is nullptr, as in the Setup pass. Running
// programs, the temp folder, questions and ending the dialog use gMainWindow instead.
class ModuleScriptHost final : public ScriptHost {
public:
    explicit ModuleScriptHost(HWND window) : window_(window) {}

    void setTitle(const char* title) override {
        if (window_) SetWindowTextA(window_, title);
    }

    void showDestination(const char* folder, const char* scriptPath) override {
        if (!window_) return;
        SetDlgItemTextA(window_, IDC_DESTINATION, folder);
        SendDlgItemMessageA(window_, IDC_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(scriptPath));
        // The script path is always added to the list, and the folder only when it differs, so the
        // same path is never listed twice.
        if (strcmp(folder, scriptPath) != 0)
            SendDlgItemMessageA(window_, IDC_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
    }

    bool programFilesFolder(char* out, size_t size) override {
        return platformReadRegistryString(kRegistryLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                                          "ProgramFilesDir", out, size);
    }

    void recallPath(char* folder) override { ::recallPath(folder); }

    void runProgram(const char* commandLine, bool isPresetup) override {
        // Uses gMainWindow instead of window_, so a program started in the Setup pass still gets
        // the dialog as owner.
        runSetupProgram(commandLine, isPresetup, gMainWindow, gLaunchOptions.setupParameters);
    }

    void chooseTempFolder() override {
        char folder[1024];
        // The destination box changes only when a temp folder was chosen and the dialog still
        // exists.
        if (::chooseTempFolder(folder) && gMainWindow) SetDlgItemTextA(gMainWindow, IDC_DESTINATION, folder);
    }

    bool askYesNo(const char* question, const char* title) override {
        return MessageBoxA(gMainWindow, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

    void endStartDialog() override {
        if (gMainWindow) EndDialog(gMainWindow, 1);
    }

    void createShortcut(const ScriptParameters& parameters) override { ::createShortcut(parameters); }
    void deleteMatches(const char* value) override { ::deleteMatches(value); }

private:
    HWND window_;
};

}  // namespace

void runScriptPass(HWND window, ScriptPass pass) {
    // A missing or empty archive comment means there is no script, so no host is built.
    if (gCommentText == nullptr || gCommentText->size() == 0) return;
    ModuleScriptHost host(window);
    // The silent settings and the standing overwrite and skip answers are read here, once per
    // pass.
    ScriptOptions options = {gLaunchOptions.silentMode, gLaunchOptions.silentSwitch,
                             gLaunchOptions.destinationFolder, gDialogFlags.overwriteAll,
                             gDialogFlags.skipAllExisting};
    runSetupScript(host, options, gCommentText->data(), pass);
}
