/*
 * Reads and writes the per-user registry value that remembers the destination chosen for the
 * script's Path value. pathValueName turns that Path into the value's name, and recallPath and
 * rememberPath both do nothing unless SavePath is on in gScript.
 */
#include "script/remembered_path.h"

#include "platform/registry.h"
#include "script/script_state.h"
#include "text/char_conv.h"
#include "text/narrow_string.h"

const char kRememberedPathsKey[] = "Software\\Kestrix SFX";

void pathValueName(const char* scriptPath, char* out) {
    copyLimited(out, scriptPath, 1024);
    for (char* p = out; *p != 0; p = nextChar(p))
        if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

void recallPath(char* folder) {
    if (!gScript.savePathEnabled) return;
    char name[1024], remembered[1024];
    pathValueName(gScript.scriptPath, name);
    if (platformReadRegistryString(kRegistryCurrentUser, kRememberedPathsKey, name, remembered, sizeof remembered))
        copyLimited(folder, remembered, 1024);
}

void rememberPath(const char* destination) {
    if (!gScript.savePathEnabled || gScript.scriptPath[0] == 0) return;
    char name[1024];
    pathValueName(gScript.scriptPath, name);
    platformWriteRegistryString(kRegistryCurrentUser, kRememberedPathsKey, name, destination);
}
