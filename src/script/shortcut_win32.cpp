// Writing a shell link for the Shortcut command.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "files/path_names.h"
#include "script/setup_actions_win32.h"
#include "script/shortcut_plan.h"

namespace {

const CLSID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool writeLink(const ShortcutPlan& plan, const char* linkPath) {
    WCHAR widePath[MAX_PATH];
    // The link path is converted because IPersistFile::Save takes a wide path; a path longer than
    // MAX_PATH wide units fails here.
    if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH) == 0) return false;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, kShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    bool saved = false;
    IPersistFile* file = nullptr;
    // Optional fields are set only when non-empty, and any failing call skips the save.
    // Short-circuit order means IPersistFile is requested only after every setter succeeded.
    if (SUCCEEDED(link->SetPath(plan.target)) &&
        (plan.description[0] == 0 || SUCCEEDED(link->SetDescription(plan.description))) &&
        (plan.iconFile[0] == 0 || SUCCEEDED(link->SetIconLocation(plan.iconFile, 0))) &&
        (plan.arguments[0] == 0 || SUCCEEDED(link->SetArguments(plan.arguments))) &&
        (plan.workingFolder[0] == 0 || SUCCEEDED(link->SetWorkingDirectory(plan.workingFolder))) &&
        SUCCEEDED(link->QueryInterface(kPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(widePath, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

}  // namespace

void createShortcut(const ScriptParameters& parameters) {
    ShortcutPlan plan;
    if (!planShortcut(parameters, plan)) return;

    char folder[MAX_PATH * 4];
    if (!SHGetSpecialFolderPathA(nullptr, folder, plan.folderId, FALSE)) return;
    size_t length = strlen(folder);
    size_t subLength = strlen(plan.subfolder);
    size_t nameLength = strlen(plan.fileName);
    // Checks the whole link path against MAX_PATH up front. The 3 covers a possible backslash
    // after the folder, the backslash after the subfolder, and the terminator.
    if (length + subLength + nameLength + 3 >= MAX_PATH) return;
    if (length == 0 || *pointToLastChar(folder) != '\\') folder[length++] = '\\';
    if (subLength != 0) {
        memcpy(folder + length, plan.subfolder, subLength);
        length += subLength;
        folder[length++] = '\\';
    }
    // folder now ends with a backslash and is kept apart from linkPath, so the shell can be told
    // which folder changed.
    folder[length] = 0;
    char linkPath[MAX_PATH];
    memcpy(linkPath, folder, length);
    memcpy(linkPath + length, plan.fileName, nameLength + 1);

    createPath(linkPath, nullptr, true);
    // COM is released only when this call initialised it; after a failed CoInitialize, writeLink
    // still tries.
    HRESULT ole = CoInitialize(nullptr);
    writeLink(plan, linkPath);
    if (SUCCEEDED(ole)) CoUninitialize();
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
}
