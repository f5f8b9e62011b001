// What a Shortcut command makes, worked out from its six parameters: place
// letter, target (with optional arguments), subfolder under the place,
// description, shortcut name, icon file. The place letter picks the shell
// folder: P programs menu, S start menu, T startup folder, anything else
// the desktop. The subfolder must stay below that folder and the name is a
// file name: a subfolder that could reach outside, or a name that is no
// usable file name, makes no shortcut.
#pragma once
#include "script/script_parameters.h"

enum ShellFolderId : int {
    kShellPrograms = 2,
    kShellStartup = 7,
    kShellStartMenu = 11,
    kShellDesktop = 16,
};

struct ShortcutPlan {
    int folderId;               // ShellFolderId
    char target[1024];          // full path, relative names taken from the current folder
    char arguments[4096];       // "" for none
    char workingFolder[1024];   // the target's folder, "" for none
    char subfolder[1024];       // "" or a relative path below the shell folder
    char fileName[1024];        // ends with ".lnk"
    const char* description;    // parameter 4 ("" for none)
    const char* iconFile;       // parameter 6 ("" for none)
};

int shellFolderFor(const char* placeParameter);

// Splits a target parameter into target and arguments: a quoted target ends
// at its closing quote; otherwise, when no file of the whole name exists,
// the last blank or '/' before which the text names an existing file.
void splitShortcutTarget(const char* parameter, char* target, char* arguments);

// False when no shortcut is to be made. The plan points into parameters.
bool planShortcut(const ScriptParameters& parameters, ShortcutPlan& plan);
