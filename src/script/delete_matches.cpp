/*
 * Deletes whatever in the current folder matches a script value that staysInside accepts. The
 * value is joined to the current folder to form a full mask, and FindFile walks the matches. Each
 * match has its attributes cleared; a folder goes through platformDeleteTree and a file through
 * deleteByName. Anything that remains goes to renameForLater, which moves it to an unused
 * temporary name and schedules it for deletion at the next restart. maskMayTakeFolders decides
 * beforehand whether a matching folder may be removed.
 */
#include "script/delete_matches.h"

#include <cstring>

#include "files/file_names.h"
#include "files/find_file.h"
#include "files/path_names.h"
#include "platform/file_system.h"
#include "script/inside_path.h"
#include "text/format_text.h"

namespace {

// Moves a file that cannot go now out of the way, to go at the next restart.
void renameForLater(const FindData& match) {
    char name[1024 + 16];
    // Tries n = 0, 1, 2 and so on until "<name>.<n>.tmp" is free; with a.txt.0.tmp present,
    // a.txt.1.tmp is used.
    for (unsigned n = 0;; n++) {
        formatText(name, sizeof name, "%s.%u.tmp", match.name, n);
        if (!fileExists(name, nullptr)) break;
    }
    // A result of 1024 characters or more may have been cut by formatText, so nothing is renamed
    // then.
    if (std::strlen(name) >= 1024) return;
    if (renameByName(match.name, nullptr, name, nullptr)) platformDeleteAtRestart(name);
}

}  // namespace

void deleteMatches(const char* value) {
    if (!staysInside(value)) return;
    char mask[1024];
    if (!platformCurrentFolder(mask, sizeof mask)) return;
    bool takeFolders = maskMayTakeFolders(mask, value);
    size_t length = std::strlen(mask);
    // A separator is added unless the folder already ends in one, as a root such as "C:\" does.
    if (length > 0 && !isSeparator(*pointToLastChar(mask))) mask[length++] = '\\';
    if (length + std::strlen(value) >= sizeof mask) return;
    std::memcpy(mask + length, value, std::strlen(value) + 1);

    FindFile find;
    find.setMask(mask);
    FindData match;
    while (find.next(match)) {
        // Clearing the attributes first keeps a read-only or hidden entry from making the deletion
        // fail.
        setFileAttributes(match.name, match.wideName, kAttrNormal);
        if (match.isDirectory) {
            // When folders may not be taken, the first matching folder ends the whole command;
            // later matches are not looked at.
            if (!takeFolders) break;
            platformDeleteTree(match.name);
        }
        if (fileExists(match.name, match.wideName) && !deleteByName(match.name, match.wideName))
            renameForLater(match);
    }
}

bool maskMayTakeFolders(const char* folder, const char* value) {
    // A plain name with no wildcard may always take a folder. With a mask, "C:\" equals its own
    // root and gives false, while "C:\Tools" is 8 characters with the 3-character root "C:\" and
    // gives true.
    if (!isWildcard(value, nullptr)) return true;
    char root[1024];
    getPathRoot(folder, root);
    size_t length = std::strlen(folder);
    return length >= 4 && std::strlen(root) < length;
}
