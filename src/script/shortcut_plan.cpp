/*
 * Turns a Shortcut command's parameters into a ShortcutPlan. The place letter picks the folder id,
 * and the target text is split into file and arguments. Subfolder and name are checked with
 * staysInside before the name gets its '.lnk' ending. Splitting probes the file system, so its
 * result depends on which files exist.
 */
#include "script/shortcut_plan.h"

#include <cstring>

#include "files/file_names.h"
#include "files/path_names.h"
#include "script/inside_path.h"
#include "text/char_conv.h"

namespace {

const size_t kNameSize = 1024;

// The part of text before `end`, when it names an existing file.
bool namesFileBefore(const char* text, const char* end) {
    size_t length = static_cast<size_t>(end - text);
    // Empty or overlong prefixes never count as file names.
    if (length == 0 || length >= kNameSize) return false;
    char name[kNameSize];
    std::memcpy(name, text, length);
    name[length] = 0;
    return fileExists(name, nullptr);
}

// A usable shortcut file name: not empty, no stream, not all dots and blanks.
bool isShortcutName(const char* name) {
    return name[0] != 0 && staysInside(name);
}

}  // namespace

int shellFolderFor(const char* placeParameter) {
    switch (upperCaseChar(placeParameter[0])) {
    case 'P':
        return kShellPrograms;
    case 'S':
        return kShellStartMenu;
    case 'T':
        return kShellStartup;
    default:
        return kShellDesktop;
    }
}

void splitShortcutTarget(const char* parameter, char* target, char* arguments) {
    arguments[0] = 0;
    if (parameter[0] == '"') {
        const char* close = findChar(parameter + 1, '"');
        // An unclosed quote takes everything after it as the target and leaves no arguments.
        size_t length = close ? static_cast<size_t>(close - parameter - 1) : std::strlen(parameter + 1);
        if (length >= kNameSize) length = kNameSize - 1;
        std::memcpy(target, parameter + 1, length);
        target[length] = 0;
        if (close != nullptr) {
            const char* rest = close + 1;
            while (*rest == ' ') rest++;
            copyLimited(arguments, rest, 4096);
        }
        return;
    }
    copyLimited(target, parameter, kNameSize);
    if (fileExists(parameter, nullptr)) return;
    const char* split = nullptr;
    for (const char* p = parameter; *p != 0; p = nextChar(p))
        if ((*p == ' ' || *p == '/') && namesFileBefore(parameter, p)) split = p;
    if (split == nullptr) return;
    if (*split == ' ') {
        const char* rest = split;
        while (*rest == ' ') rest++;
        copyLimited(arguments, rest, 4096);
    } else {
        copyLimited(arguments, split, 4096);  // the '/' is part of the switch
    }
    // Cutting at the split's offset works because target holds parameter unchanged, and
    // namesFileBefore kept that offset below kNameSize.
    target[split - parameter] = 0;
}

bool planShortcut(const ScriptParameters& parameters, ShortcutPlan& plan) {
    plan.folderId = shellFolderFor(parameters.item[0]);
    char target[kNameSize];
    splitShortcutTarget(parameters.item[1], target, plan.arguments);
    if (target[0] == 0) return false;

    const char* subfolder = parameters.item[2];
    // An empty subfolder is allowed and puts the link directly in the shell folder.
    if (subfolder[0] != 0 && !staysInside(subfolder)) return false;
    copyLimited(plan.subfolder, subfolder, sizeof plan.subfolder);

    // The name: of parameter 5, else of the target (not of its arguments).
    const char* name = pointToName(parameters.item[4][0] != 0 ? parameters.item[4] : target);
    if (!isShortcutName(name)) return false;
    size_t length = std::strlen(name);
    // Keeps room for '.lnk' and the terminator.
    if (length + 4 >= sizeof plan.fileName) return false;
    std::memcpy(plan.fileName, name, length + 1);
    // Only a name without the extension gets it: 'Tool' becomes 'Tool.lnk'.
    if (!hasExtension(plan.fileName, "lnk")) std::memcpy(plan.fileName + length, ".lnk", 5);

    // The target is made absolute only after the name was taken from its text, and its folder
    // becomes the working folder.
    fullPathName(target, plan.target);
    getFilePath(plan.target, plan.workingFolder, sizeof plan.workingFolder);
    plan.description = parameters.item[3];
    plan.iconFile = parameters.item[5];
    return true;
}
