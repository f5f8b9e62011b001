/*
 * Opens the module file as an archive after resetting the exit code and building the CRC table,
 * copies out its comment, closes the archive, and empties text when no comment was found.
 */
#include "frame/archive_comment.h"

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/exit_code.h"

bool readArchiveComment(const char* moduleFileName, GrowArray<char>& text) {
    resetExitCode();
    initCrcTable();
    text.setSize(0);
    ArchiveReader archive(nullptr);
    if (!archive.openArchive(moduleFileName, nullptr)) return false;
    bool found = archive.getComment(text);
    archive.close();
    if (!found) text.setSize(0);
    return found;
}
