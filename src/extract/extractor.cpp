/*
 * Sets up the run state, walks each archive named in the settings and hands every block read to
 * extractCurrentFile, which decides whether the walk goes on. One Decompressor, bound to the
 * Extractor's own stream, serves the whole run. matchFile tries the exclusions first, then the
 * include masks in order.
 */
#include "extract/extractor.h"

#include <cstring>
#include <new>

#include "archive/archive_reader.h"
#include "common/exit_code.h"
#include "common/messages.h"
#include "common/user_interface.h"
#include "extract/extract_file.h"
#include "files/masks.h"
#include "files/path_names.h"
#include "unpack/decompressor.h"

Extractor::Extractor()
    : decoder(nullptr),
      processedCount(0),
      lastItemCreated(false),
      passwordCancelled(false),
      stopAtNextFile(false) {
    archiveName[0] = 0;
    archiveNameWide[0] = 0;
    destinationName[0] = 0;
    destinationNameWide[0] = 0;
    // The decoder gets the address of the member stream, which is declared earlier and so already
    // built; a failed allocation or window ends the run through outOfMemory.
    decoder = new (std::nothrow) Decompressor(&stream);
    if (decoder == nullptr || !decoder->allocateWindow()) outOfMemory();
}

Extractor::~Extractor() {
    delete decoder;
    currentPassword.wipe();
}

void extractAll(Extractor& extractor, ExtractSettings& settings) {
    extractor.passwordCancelled = false;
    for (size_t i = 0; i < settings.archiveNames.count(); i++) {
        copyLimited(extractor.archiveName, settings.archiveNames.get(i), sizeof extractor.archiveName);
        // A wide list shorter than the narrow one leaves the wide name empty, so the narrow name
        // alone opens the archive.
        if (i < settings.archiveNamesWide.count())
            wideCopyLimited(extractor.archiveNameWide, settings.archiveNamesWide.get(i), 1024);
        else
            extractor.archiveNameWide[0] = 0;
        processArchive(extractor, settings);
    }
    // processedCount is not reset between archives: the warning comes only when no item was
    // started in any of them.
    if (extractor.processedCount == 0) setExitCode(ExitWarning);
}

void processArchive(Extractor& extractor, ExtractSettings& settings) {
    ArchiveReader archive(&settings.password);
    const WideChar* wide = extractor.archiveNameWide[0] != 0 ? extractor.archiveNameWide : nullptr;
    if (!archive.openVolume(extractor.archiveName, wide)) {
        setExitCode(ExitOpen);
        return;
    }
    if (!archive.isArchive(true)) {
        // A reader that closed the file has said why (a wrong password).
        if (!archive.isOpen()) return;
        reportError(loadText(MsgUnknownFormat));
        if (hasExtension(extractor.archiveName, "zam")) setExitCode(ExitWarning);
        return;
    }
    if (!archive.isOpen()) return;

    PackedStream& stream = extractor.stream;
    stream.progressTotal = uint64_t(archive.fileLength());
    if (!settings.password.empty()) extractor.currentPassword.copyFrom(settings.password);
    // Reset per archive, so that a split flag or stop request left by the previous archive's last
    // block does not carry over.
    stream.continuesInNextVolume = false;
    extractor.lastItemCreated = false;
    extractor.stopAtNextFile = false;

    // Every block read either moves the archive position forward or ends the walk.
    for (;;) {
        size_t headSize = archive.readBlock();
        if (!extractCurrentFile(extractor, settings, archive, headSize)) break;
    }
}

int32_t matchFile(const ExtractSettings& settings, const EntryHead& head, bool* exact) {
    // Names of 1024 units or more never match, as they would not fit the run's 1024-unit buffers.
    if (std::strlen(head.name) >= 1024 || wideLength(head.wideName) >= 1024) return 0;
    for (size_t i = 0; i < settings.excludeMasks.count(); i++)
        if (maskMatch(settings.excludeMasks.get(i), head.name, MatchSubPathWild, false)) return 0;
    for (size_t i = 0; i < settings.fileMasks.count(); i++) {
        const char* mask = settings.fileMasks.get(i);
        if (maskMatch(mask, head.name, MatchSubPathWild, false)) {
            // Example: masks "*.txt" then "a.txt" and name "a.txt": the first mask matches, so the
            // result is 1 with exact false.
            if (exact != nullptr) *exact = compareNoCase(mask, head.name) == 0;
            return int32_t(i + 1);
        }
    }
    return 0;
}
