#include "extract/extract_file.h"

#include <cstdio>
#include <cstring>

#include "archive/archive_reader.h"
#include "archive/disk_file.h"
#include "archive/file_names.h"
#include "archive/find_file.h"
#include "archive/path_names.h"
#include "extract/exit_code.h"
#include "extract/extract_settings.h"
#include "extract/extractor.h"
#include "extract/ntfs_data.h"
#include "frame/messages.h"
#include "frame/ui_callbacks.h"
#include "text/char_conv.h"
#include "unpack/decompressor.h"

namespace {

const WideChar* wideOrNull(const WideChar* name) { return (name != nullptr && name[0] != 0) ? name : nullptr; }

// prefix + name into a 1024-unit buffer, cut at 1023.
void joinNarrow(char* out, const char* prefix, const char* name) {
    copyLimited(out, prefix, 1024);
    size_t used = std::strlen(out);
    copyLimited(out + used, name, 1024 - used);
}

void joinWide(WideChar* out, const WideChar* prefix, const WideChar* name) {
    wideCopyLimited(out, prefix, 1024);
    size_t used = wideLength(out);
    wideCopyLimited(out + used, name, 1024 - used);
}

bool isDotDot(const WideChar* s) { return s[0] == u'.' && s[1] == u'.' && s[2] == 0; }

bool createFolderItem(Extractor& extractor, ExtractSettings& settings, const EntryHead& head) {
    char* path = extractor.destinationName;
    const WideChar* wide = wideOrNull(extractor.destinationNameWide);
    int result = createFolder(path, wide, head.attributes);
    if (result != 0) {
        uint32_t existing = getFileAttributes(path, wide);
        if (existing != kInvalidAttributes && !isDirectoryAttribute(existing)) {
            bool skipped = false;
            askOverwrite(nullptr, path, head.dosTime, head.fullUnpSize, &skipped, wide);
        }
        createPath(path, wide, true);
        result = createFolder(path, wide, head.attributes);
    }
    bool made = false;
    if (result == 0) {
        made = true;
    } else if (isDirectoryAttribute(getFileAttributes(path, wide))) {
        setFileAttributes(path, wide, head.attributes);
        made = true;
    } else {
        reportError(loadText(MsgCannotCreateFolder), path);
        setExitCode(ExitCreate);
    }
    if (made)
        setTimesByName(path, settings.restoreModificationTime ? &head.mtime : nullptr,
                       settings.restoreCreationTime ? &head.ctime : nullptr,
                       settings.restoreAccessTime ? &head.atime : nullptr);
    return made;
}

}  // namespace

bool extractCurrentFile(Extractor& extractor, ExtractSettings& settings, ArchiveReader& archive, size_t headSize) {
    PackedStream& stream = extractor.stream;
    if (headSize == 0) {
        if (!stream.continuesInNextVolume) return false;
        if (!switchToNextVolume(&archive, nullptr)) {
            setExitCode(ExitWarning);
            return false;
        }
        extractor.stopAtNextFile = false;
    }

    switch (archive.curHeadType) {
    case FileBlock:
        break;
    case OldAuthenticityBlock:
    case OldSignatureBlock:
        extractor.stopAtNextFile = true;
        archive.seekToNext();
        return true;
    case SubBlock:
        if (std::strcmp(archive.subHead.name, "AV") == 0) extractor.stopAtNextFile = true;
        if (extractor.lastItemCreated)
            applySubBlock(settings, archive, extractor.destinationName, wideOrNull(extractor.destinationNameWide));
        archive.seekToNext();
        return true;
    case EndBlock:
        if ((archive.endHead.headFlags & EndNextVolume) == 0) return false;
        if (!switchToNextVolume(&archive, nullptr)) {
            setExitCode(ExitWarning);
            return false;
        }
        extractor.stopAtNextFile = false;
        archive.seek(archive.curBlockPos, kSeekSet);
        return true;
    default:
        archive.seekToNext();
        return true;
    }

    extractor.lastItemCreated = false;
    if (extractor.stopAtNextFile) return false;
    EntryHead& head = archive.fileHead;

    oemToAnsi(head.name, head.name, sizeof head.name);
    bool exact = false;
    bool matched = matchFile(settings, head, &exact) != 0;
    bool wideNameUsed = (head.headFlags & WideNameFlag) != 0;
    WideChar strippedWide[1024];
    strippedWide[0] = 0;
    if (wideNameUsed) {
        stripArchivedPath(head.wideName, strippedWide);
        // The wide form keeps a lone ".." where the narrow one empties it;
        // that would name the folder above the destination.
        if (isDotDot(strippedWide)) strippedWide[0] = 0;
        char converted[1024];
        if (wideToAnsi(strippedWide, converted, sizeof converted) && isNameUsable(converted))
            copyLimited(head.name, converted, sizeof head.name);
        if (strippedWide[0] == 0) wideNameUsed = false;
    }
    char name[1024];
    stripArchivedPath(head.name, name);

    if (isVolumeLabel(head)) {
        // Its data, if any, must not be read as heads.
        archive.seekToNext();
        return true;
    }
    if ((head.headFlags & VersionedName) && !exact) matched = false;
    if (matched && (head.nameCut || name[0] == 0)) {
        // Only the beginning of the stored name could be read; under that
        // name the item would land in the wrong place, or on another item.
        // A name made only of what the stripping removes names nothing: the
        // message shows it as stored.
        reportError(loadText(MsgCannotCreate), name[0] != 0 ? name : head.name);
        setExitCode(ExitCreate);
        matched = false;
    }

    convertAttributes(head);
    stream.continuesInNextVolume = (head.headFlags & SplitAfter) != 0;
    stream.nextVolumeMissing = false;
    archive.seek(archive.nextBlockPos - int64_t(head.fullPackSize), kSeekSet);

    const bool testRun = settings.commandLetter == 'T';
    bool testOnly = testRun;
    bool extractFile = false;
    bool skipItem = false;
    bool decoded = false;
    DiskFile output;

    if (!matched) skipItem = archive.isSolid;
    if (matched || skipItem) {
        if (!ui()->announceFile(name, skipItem)) return false;

        const bool encrypted = (head.headFlags & EntryEncrypted) != 0;
        if (encrypted && extractor.currentPassword[0] == 0 &&
            !ui()->askPassword(1, name, extractor.currentPassword, sizeof extractor.currentPassword)) {
            extractor.currentPassword[0] = 0;
            logError(loadText(MsgWrongPassword), name);
            extractor.passwordCancelled = true;
            return false;
        }

        joinNarrow(extractor.destinationName, settings.destinationPrefix, name);
        if (wideNameUsed) {
            WideChar prefix[1024];
            if (settings.destinationPrefixWide[0] != 0)
                wideCopyLimited(prefix, settings.destinationPrefixWide, 1024);
            else if (!ansiToWide(settings.destinationPrefix, prefix, 1024))
                prefix[0] = 0;
            joinWide(extractor.destinationNameWide, prefix, strippedWide);
        } else {
            extractor.destinationNameWide[0] = 0;
        }
        char* path = extractor.destinationName;
        const WideChar* widePath = wideOrNull(extractor.destinationNameWide);

        extractFile = !skipItem && (head.headFlags & SplitBefore) == 0;
        if (head.unpVersion != 29 && head.unpVersion != 36 && head.method != kMethodStored) {
            reportError(loadText(MsgUnknownMethod), name);
            extractFile = false;
            setExitCode(ExitWarning);
        }

        if (isDirectory(head)) {
            if (!skipItem) {
                extractor.processedCount++;
                if (!testRun) extractor.lastItemCreated = createFolderItem(extractor, settings, head);
            }
            archive.seekToNext();
            return true;
        }

        if (extractFile && !testOnly) {
            bool skipped = false;
            if (!askOverwrite(&output, path, head.dosTime, head.fullUnpSize, &skipped, widePath)) {
                extractFile = false;
                if (!skipped) {
                    reportCreateError(path);
                    setExitCode(ExitCreate);
                    if (!isNameUsable(path)) {
                        makeNameUsable(path, true);
                        extractor.destinationNameWide[0] = 0;
                        createPath(path, nullptr, true);
                        if (askOverwrite(&output, path, head.dosTime, head.fullUnpSize, &skipped, nullptr))
                            extractFile = true;
                        else if (!skipped)
                            reportCreateError(path);
                    }
                }
            }
        }
        if (!extractFile && archive.isSolid) {
            // Keeps the solid stream going; nothing is written or checked.
            skipItem = true;
            testOnly = true;
            extractFile = true;
        }

        if (extractFile) {
            if (!skipItem) {
                if (!testOnly && output.isDevice()) fatalWriteError(path);
                extractor.processedCount++;
            }
            stream.readInVolume = 0;
            stream.unpackedWritten = 0;
            stream.outputCrc = 0xFFFFFFFF;
            stream.packedCrc = 0xFFFFFFFF;
            stream.toMemory = false;
            stream.subHeader = nullptr;
            stream.setDecryption(encrypted ? head.unpVersion : 0, extractor.currentPassword,
                                 (head.headFlags & HasSalt) ? head.salt : nullptr, head.unpVersion >= 36);
            stream.packedLeft = head.fullPackSize;
            stream.setEndpoints(&archive, &output);
            stream.skipWrite = testOnly;
            stream.skipOutputCrc = skipItem;

            bool preallocated = false;
            if (!testOnly && !archive.brokenHeader && head.fullUnpSize / 2048 < head.fullPackSize &&
                (head.fullUnpSize < 100000000 || uint64_t(archive.fileLength()) > head.fullPackSize)) {
                output.setLength(int64_t(head.fullUnpSize));
                preallocated = true;
            }

            if ((head.headFlags & SplitBefore) == 0) {
                if (head.method == kMethodStored) {
                    copyStoredData(&stream, head.fullUnpSize);
                } else {
                    extractor.decoder->setUnpackedSize(head.fullUnpSize);
                    extractor.decoder->decompress(head.unpVersion, (head.headFlags & SolidEntry) != 0);
                }
            }
            decoded = true;
            if (archive.isOpen()) archive.seekToNext();

            bool crcFailed = false;
            if (!skipItem && stream.outputCrc != ~head.dataCrc) {
                reportError(loadText(encrypted ? MsgEncryptedCrcFailed : MsgCrcFailed), name);
                crcFailed = true;
                setExitCode(ExitCrc);
            }
            if (!testOnly && !crcFailed) {
                // A head that promised more than the data gave must not
                // leave the preallocated rest behind.
                if (preallocated) output.truncate();
                output.setTimes(settings.restoreModificationTime ? &head.mtime : nullptr,
                                settings.restoreCreationTime ? &head.ctime : nullptr,
                                settings.restoreAccessTime ? &head.atime : nullptr);
                output.close();
                output.setAttributesByName(head.attributes);
                extractor.lastItemCreated = true;
            }
        }
    }

    // A failed or interrupted output is deleted when `output` goes.
    if (stream.nextVolumeMissing || !archive.isOpen()) return false;
    if (!decoded) archive.seekToNext();
    return true;
}

bool askOverwrite(DiskFile* output, char* path, uint32_t dosTime, uint64_t unpackedSize, bool* skipped,
                  const WideChar* widePath) {
    *skipped = false;
    const WideChar* wide = wideOrNull(widePath);
    bool aliasTried = false;
    while (fileExists(path, wide)) {
        if (!aliasTried) {
            aliasTried = true;
            if (freeShortNameAlias(path, wide)) continue;
        }
        char answer = 'N';
        ui()->askReplace(&answer, path, uint32_t(unpackedSize), dosTime);
        if (answer == 'Y') break;
        if (answer == 'R') {
            wide = nullptr;
            continue;
        }
        if (answer == 'C') fatalError(ExitUserBreak);
        *skipped = true;
        return false;
    }
    if (output != nullptr && output->create(path, wide)) return true;
    setFileAttributes(path, wide, 0);
    createPath(path, wide, true);
    if (output != nullptr) return output->create(path, wide);
    return deleteByName(path, wide);
}

bool freeShortNameAlias(const char* path, const WideChar* widePath) {
    FindData found;
    if (!FindFile::fastFind(path, widePath, found)) return false;
    const char* longName = pointToName(found.name);
    if (longName[0] == 0 || found.shortName[0] == 0 || compareNoCase(longName, found.shortName) == 0 ||
        compareNoCase(pointToName(path), found.shortName) != 0)
        return false;

    char folder[1024];
    getFilePath(path, folder, sizeof folder);
    const char* separator = (folder[0] != 0 && !isSeparator(*pointToLastChar(folder))) ? "\\" : "";
    char temporary[1024];
    bool freeName = false;
    for (int number = 0; number < 10000; number += 123) {
        int length = std::snprintf(temporary, sizeof temporary, "%s%sztmp%d", folder, separator, number);
        if (length < 0 || size_t(length) >= sizeof temporary) return false;
        if (!fileExists(temporary, nullptr)) {
            freeName = true;
            break;
        }
    }
    if (!freeName) return false;
    char longPath[1024];
    int length = std::snprintf(longPath, sizeof longPath, "%s%s%s", folder, separator, longName);
    if (length < 0 || size_t(length) >= sizeof longPath) return false;
    if (!renameByName(longPath, nullptr, temporary, nullptr)) return false;

    DiskFile placeholder;
    bool madePlaceholder = false;
    if (!fileExists(path, widePath)) madePlaceholder = placeholder.create(path, widePath);
    renameByName(temporary, nullptr, longPath, nullptr);
    if (madePlaceholder) placeholder.deleteFile();
    return true;
}
