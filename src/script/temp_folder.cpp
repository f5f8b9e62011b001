/*
 * Picks, records and later removes the TempMode folder. chooseTempFolder stores the chosen path in
 * gScript.tempFolder, which removeTempFolder reads back at the end.
 */
#include "script/temp_folder.h"

#include <cstring>

#include "files/file_names.h"
#include "files/path_names.h"
#include "platform/file_system.h"
#include "script/script_state.h"
#include "text/format_text.h"

const char kTempFolderPrefix[] = "ZamSFX";

void tempFolderName(const char* base, char* out) {
    // Counts up from 0 until a name is free, with no upper bound.
    for (unsigned n = 0;; n++) {
        formatText(out, 1024, "%s%s%u", base, kTempFolderPrefix, n);
        if (!fileExists(out, nullptr)) return;
    }
}

bool chooseTempFolder(char* out) {
    char base[1024];
    if (!platformTempFolder(base, sizeof base - 1)) return false;
    size_t length = std::strlen(base);
    if (length == 0) return false;
    if (!isSeparator(*pointToLastChar(base))) {
        base[length++] = '\\';
        base[length] = 0;
    }
    tempFolderName(base, out);
    copyLimited(gScript.tempFolder, out, sizeof gScript.tempFolder);
    return true;
}

void removeTempFolder() {
    const char* folder = gScript.tempFolder;
    if (gScript.tempModeDeclined || folder[0] == 0) return;
    // Refuses any folder whose name does not start with the prefix, so only a folder of this
    // naming scheme is deleted.
    if (compareNoCaseN(pointToName(folder), kTempFolderPrefix, std::strlen(kTempFolderPrefix)) != 0) return;
    char current[1024], full[1024];
    fullPathName(folder, full);
    // Moves to the parent first when the folder is current, since Windows does not delete a folder
    // that a process has as its current folder.
    if (platformCurrentFolder(current, sizeof current) && compareNoCase(current, full) == 0)
        platformSetCurrentFolder("..", nullptr);
    if (fileExists(full, nullptr)) platformDeleteTree(full);
}
