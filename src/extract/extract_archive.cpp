/*
 * Runs an extraction: extractArchive fills settings that extract every file of the module archive,
 * and extractWithSettings resets state, ensures a mask and runs one Extractor.
 */
#include "extract/extract_archive.h"

#include <new>

#include "common/exit_code.h"
#include "crypt/crc32.h"
#include "extract/extractor.h"

void extractArchive(const char* moduleFileName) {
    ExtractSettings settings;
    settings.commandLetter = 'X';
    settings.fileMasks.add("*");
    settings.addArchive(moduleFileName);
    settings.restoreSecurity = true;
    settings.restoreModificationTime = 4;
    settings.restoreCreationTime = 4;
    settings.restoreAccessTime = 4;
    extractWithSettings(settings);
}

void extractWithSettings(ExtractSettings& settings) {
    resetExitCode();
    initCrcTable();
    if (settings.fileMasks.count() == 0) settings.fileMasks.add("*");
    // A failed allocation ends the process through outOfMemory, so extractAll never gets null.
    Extractor* extractor = new (std::nothrow) Extractor;
    if (extractor == nullptr) outOfMemory();
    extractAll(*extractor, settings);
    delete extractor;
}
