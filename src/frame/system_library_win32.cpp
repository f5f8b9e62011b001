/*
 * Joins the system folder, a separator when missing, and the name into one full path and loads the
 * library from there; null when the path does not fit.
 */
#include "frame/system_library_win32.h"

#include <string.h>

HMODULE loadSystemLibrary(const char* name) {
    char path[MAX_PATH + 32];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    if (path[length - 1] != '\\') path[length++] = '\\';
    size_t nameLength = strlen(name);
    if (length + nameLength >= sizeof path) return nullptr;
    memcpy(path + length, name, nameLength + 1);
    return LoadLibraryA(path);
}
