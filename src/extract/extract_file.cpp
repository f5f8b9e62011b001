#include "extract/extract_file.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "common/exit_code.h"
#include "common/messages.h"
#include "common/user_interface.h"
#include "extract/extract_settings.h"
#include "extract/extractor.h"
#include "extract/ntfs_data.h"
#include "files/disk_file.h"
#include "files/file_names.h"
#include "files/find_file.h"
#include "files/path_names.h"
#include "text/char_conv.h"
#include "text/format_text.h"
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
    NameBuffer& path = extractor.destinationName;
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

// Blocks other than file blocks: what the walk does with them.
enum class BlockAction { ExtractFile, ReadNext, StopArchive };

BlockAction handleBlock(Extractor& extractor, ExtractSettings& settings, ArchiveReader& archive, size_t headSize) {
    if (headSize == 0) {
        if (!extractor.stream.continuesInNextVolume) return BlockAction::StopArchive;
        if (!switchToNextVolume(&archive, nullptr)) {
            setExitCode(ExitWarning);
            return BlockAction::StopArchive;
        }
        extractor.stopAtNextFile = false;
    }

    switch (archive.curHeadType) {
    case FileBlock:
        return BlockAction::ExtractFile;
    case OldAuthenticityBlock:
    case OldSignatureBlock:
        extractor.stopAtNextFile = true;
        archive.seekToNext();
        return BlockAction::ReadNext;
    case SubBlock:
        if (std::strcmp(archive.subHead.name, "AV") == 0) extractor.stopAtNextFile = true;
        if (extractor.lastItemCreated)
            applySubBlock(settings, archive, extractor.destinationName, wideOrNull(extractor.destinationNameWide));
        archive.seekToNext();
        return BlockAction::ReadNext;
    case EndBlock:
        if ((archive.endHead.headFlags & EndNextVolume) == 0) return BlockAction::StopArchive;
        if (!switchToNextVolume(&archive, nullptr)) {
            setExitCode(ExitWarning);
            return BlockAction::StopArchive;
        }
        extractor.stopAtNextFile = false;
        archive.seek(archive.curBlockPos, kSeekSet);
        return BlockAction::ReadNext;
    default:
        archive.seekToNext();
        return BlockAction::ReadNext;
    }
}

// The name of a file block as extraction uses it.
struct ItemName {
    bool matched;
    bool exact;
    bool wideNameUsed;
    WideChar strippedWide[1024];
    // Stripped of everything that could lead outside the destination.
    char name[1024];
};

// Converts and strips the stored name and matches it against the masks.
// False for a volume label, which is passed over.
bool prepareName(const ExtractSettings& settings, EntryHead& head, ItemName& item) {
    oemToAnsi(head.name, head.name, sizeof head.name);
    item.exact = false;
    item.matched = matchFile(settings, head, &item.exact) != 0;
    item.wideNameUsed = (head.headFlags & WideNameFlag) != 0;
    item.strippedWide[0] = 0;
    if (item.wideNameUsed) {
        stripArchivedPath(head.wideName, item.strippedWide);
        // The wide form keeps a lone ".." where the narrow one empties it;
        // that would name the folder above the destination.
        if (isDotDot(item.strippedWide)) item.strippedWide[0] = 0;
        char converted[1024];
        if (wideToAnsi(item.strippedWide, converted, sizeof converted) && isNameUsable(converted))
            copyLimited(head.name, converted, sizeof head.name);
        if (item.strippedWide[0] == 0) item.wideNameUsed = false;
    }
    stripArchivedPath(head.name, item.name);

    if (isVolumeLabel(head)) return false;
    if ((head.headFlags & VersionedName) && !item.exact) item.matched = false;
    if (item.matched && (head.nameCut || item.name[0] == 0)) {
        // Only the beginning of the stored name could be read; under that
        // name the item would land in the wrong place, or on another item.
        // A name made only of what the stripping removes names nothing: the
        // message shows it as stored.
        reportError(loadText(MsgCannotCreate), item.name[0] != 0 ? item.name : head.name);
        setExitCode(ExitCreate);
        item.matched = false;
    }
    return true;
}

// Asks once per run for the password of encrypted files; false when the user
// gave none (the file is passed over).
bool obtainPassword(Extractor& extractor, const char* name) {
    if (!extractor.currentPassword.empty() ||
        ui()->askPassword(PasswordPurpose::EncryptedFile, name, extractor.currentPassword))
        return true;
    extractor.currentPassword.wipe();
    logError(loadText(MsgWrongPassword), name);
    extractor.passwordCancelled = true;
    return false;
}

// The destination prefix joined with the stripped name, narrow and wide.
void setDestinationName(Extractor& extractor, const ExtractSettings& settings, const ItemName& item) {
    joinNarrow(extractor.destinationName, settings.destinationPrefix, item.name);
    if (!item.wideNameUsed) {
        extractor.destinationNameWide[0] = 0;
        return;
    }
    WideChar prefix[1024];
    if (settings.destinationPrefixWide[0] != 0)
        wideCopyLimited(prefix, settings.destinationPrefixWide, 1024);
    else if (!ansiToWide(settings.destinationPrefix, prefix, 1024))
        prefix[0] = 0;
    joinWide(extractor.destinationNameWide, prefix, item.strippedWide);
}

// Creates the output file, settling a clash with an existing file; a name
// the system refuses is made usable and tried once more. False: nothing is
// written for this file.
bool createOutput(Extractor& extractor, const EntryHead& head, DiskFile& output) {
    NameBuffer& path = extractor.destinationName;
    bool skipped = false;
    if (askOverwrite(&output, path, head.dosTime, head.fullUnpSize, &skipped,
                     wideOrNull(extractor.destinationNameWide)))
        return true;
    if (skipped) return false;
    reportCreateError(path);
    setExitCode(ExitCreate);
    if (isNameUsable(path)) return false;
    makeNameUsable(path, true);
    extractor.destinationNameWide[0] = 0;
    createPath(path, nullptr, true);
    if (askOverwrite(&output, path, head.dosTime, head.fullUnpSize, &skipped, nullptr)) return true;
    if (!skipped) reportCreateError(path);
    return false;
}

// How one file's data is handled.
struct UnpackMode {
    // Decoded and checked, nothing written.
    bool testOnly;
    // Decoded only to keep a solid stream going: neither written nor checked.
    bool skipItem;
    bool encrypted;
};

// Sets the data path up for the file whose head was just read.
void prepareStream(Extractor& extractor, ArchiveReader& archive, const EntryHead& head, DiskFile& output,
                   const UnpackMode& mode) {
    PackedStream& stream = extractor.stream;
    stream.readInVolume = 0;
    stream.unpackedWritten = 0;
    stream.outputCrc = 0xFFFFFFFF;
    stream.packedCrc = 0xFFFFFFFF;
    stream.toMemory = false;
    stream.subHeader = nullptr;
    stream.setDecryption(mode.encrypted ? head.unpVersion : 0, extractor.currentPassword.text(),
                         (head.headFlags & HasSalt) ? head.salt : nullptr, head.unpVersion >= kNewestVersion);
    stream.packedLeft = head.fullPackSize;
    stream.setEndpoints(&archive, &output);
    stream.skipWrite = mode.testOnly;
    stream.skipOutputCrc = mode.skipItem;
}

// Below this size a reservation gains nothing (the file goes out in a few
// writes anyway) and costs two system calls, setting the length and cutting
// it back, which is much of the cost of a small file.
const uint64_t kPreallocateMinimum = 64 * 1024;

// Reserves the file's size on disk when the head's sizes make that sensible.
bool preallocate(ArchiveReader& archive, const EntryHead& head, DiskFile& output) {
    if (head.fullUnpSize < kPreallocateMinimum) return false;
    if (archive.brokenHeader || head.fullUnpSize / 2048 >= head.fullPackSize) return false;
    if (head.fullUnpSize >= 100000000 && uint64_t(archive.fileLength()) <= head.fullPackSize) return false;
    output.setLength(int64_t(head.fullUnpSize));
    return true;
}

// Decodes (or copies) the data, compares the CRC and, for a sound written
// file, sets its length, times and attributes.
void unpackFile(Extractor& extractor, const ExtractSettings& settings, ArchiveReader& archive, const EntryHead& head,
                const char* name, DiskFile& output, const UnpackMode& mode) {
    if (!mode.skipItem) {
        if (!mode.testOnly && output.isDevice()) fatalWriteError(extractor.destinationName);
        extractor.processedCount++;
    }
    prepareStream(extractor, archive, head, output, mode);
    const bool preallocated = !mode.testOnly && preallocate(archive, head, output);

    if ((head.headFlags & SplitBefore) == 0) {
        if (head.method == kMethodStored) {
            copyStoredData(&extractor.stream, head.fullUnpSize);
        } else {
            extractor.decoder->setUnpackedSize(head.fullUnpSize);
            extractor.decoder->decompress(head.unpVersion, (head.headFlags & SolidEntry) != 0);
        }
    }
    if (archive.isOpen()) archive.seekToNext();

    bool crcFailed = false;
    if (!mode.skipItem && extractor.stream.outputCrc != ~head.dataCrc) {
        reportError(loadText(mode.encrypted ? MsgEncryptedCrcFailed : MsgCrcFailed), name);
        crcFailed = true;
        setExitCode(ExitCrc);
    }
    if (!mode.skipItem) ui()->itemDone(name, false, !crcFailed);
    if (mode.testOnly || crcFailed) return;
    // A head that promised more than the data gave must not leave the
    // preallocated rest behind.
    if (preallocated) output.truncate();
    output.setTimes(settings.restoreModificationTime ? &head.mtime : nullptr,
                    settings.restoreCreationTime ? &head.ctime : nullptr,
                    settings.restoreAccessTime ? &head.atime : nullptr);
    output.close();
    // The file was created anew by this call, which gave it the archive
    // attribute alone; only other attributes need setting by name (three
    // system calls a file).
    if (head.attributes != AttrArchive) output.setAttributesByName(head.attributes);
    extractor.lastItemCreated = true;
}

}  // namespace

bool extractCurrentFile(Extractor& extractor, ExtractSettings& settings, ArchiveReader& archive, size_t headSize) {
    const BlockAction action = handleBlock(extractor, settings, archive, headSize);
    if (action != BlockAction::ExtractFile) return action == BlockAction::ReadNext;

    extractor.lastItemCreated = false;
    if (extractor.stopAtNextFile) return false;
    EntryHead& head = archive.fileHead;
    ItemName item;
    if (!prepareName(settings, head, item)) {
        // Its data, if any, must not be read as heads.
        archive.seekToNext();
        return true;
    }
    convertAttributes(head);

    PackedStream& stream = extractor.stream;
    stream.continuesInNextVolume = (head.headFlags & SplitAfter) != 0;
    stream.nextVolumeMissing = false;
    archive.seek(archive.nextBlockPos - int64_t(head.fullPackSize), kSeekSet);

    const bool testRun = settings.commandLetter == 'T';
    UnpackMode mode = {testRun, !item.matched && archive.isSolid, (head.headFlags & EntryEncrypted) != 0};
    bool decoded = false;
    DiskFile output;

    if (item.matched || mode.skipItem) {
        if (!ui()->announceFile(item.name, mode.skipItem)) return false;
        if (mode.encrypted && !obtainPassword(extractor, item.name)) return false;
        setDestinationName(extractor, settings, item);

        bool extractFile = !mode.skipItem && (head.headFlags & SplitBefore) == 0;
        if (!isSupportedVersion(head.unpVersion) && head.method != kMethodStored) {
            reportError(loadText(MsgUnknownMethod), item.name);
            extractFile = false;
            setExitCode(ExitWarning);
        }

        if (isDirectory(head)) {
            if (!mode.skipItem) {
                extractor.processedCount++;
                if (!testRun) extractor.lastItemCreated = createFolderItem(extractor, settings, head);
                ui()->itemDone(item.name, true, testRun || extractor.lastItemCreated);
            }
            archive.seekToNext();
            return true;
        }

        if (extractFile && !mode.testOnly) extractFile = createOutput(extractor, head, output);
        if (!extractFile && archive.isSolid) {
            // Keeps the solid stream going; nothing is written or checked.
            mode.skipItem = true;
            mode.testOnly = true;
            extractFile = true;
        }
        if (extractFile) {
            unpackFile(extractor, settings, archive, head, item.name, output, mode);
            decoded = true;
        }
    }

    // A failed or interrupted output is deleted when `output` goes.
    if (stream.nextVolumeMissing || !archive.isOpen()) return false;
    if (!decoded) archive.seekToNext();
    return true;
}

bool askOverwrite(DiskFile* output, NameBuffer& path, uint32_t dosTime, uint64_t unpackedSize, bool* skipped,
                  const WideChar* widePath) {
    *skipped = false;
    const WideChar* wide = wideOrNull(widePath);
    // Most outputs are new: made only where nothing stands, they need no
    // look for an existing file first, which costs a name lookup per file.
    // Anything in the way (a file, its short alias, a folder) takes the
    // questions below, and a missing parent folder the retry at the end.
    if (output != nullptr && output->createNew(path, wide)) return true;
    bool aliasTried = false;
    while (fileExists(path, wide)) {
        if (!aliasTried) {
            aliasTried = true;
            if (freeShortNameAlias(path, wide)) continue;
        }
        const ReplaceAnswer answer = ui()->askReplace(path, uint32_t(unpackedSize), dosTime).answer;
        if (answer == ReplaceYes) break;
        if (answer == ReplaceRename) {
            wide = nullptr;
            continue;
        }
        if (answer == ReplaceCancel) fatalError(ExitUserBreak);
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
        int length = formatText(temporary, sizeof temporary, "%s%sztmp%d", folder, separator, number);
        if (length < 0 || size_t(length) >= sizeof temporary) return false;
        if (!fileExists(temporary, nullptr)) {
            freeName = true;
            break;
        }
    }
    if (!freeName) return false;
    char longPath[1024];
    int length = formatText(longPath, sizeof longPath, "%s%s%s", folder, separator, longName);
    if (length < 0 || size_t(length) >= sizeof longPath) return false;
    if (!renameByName(longPath, nullptr, temporary, nullptr)) return false;

    DiskFile placeholder;
    bool madePlaceholder = false;
    if (!fileExists(path, widePath)) madePlaceholder = placeholder.create(path, widePath);
    renameByName(temporary, nullptr, longPath, nullptr);
    if (madePlaceholder) placeholder.deleteFile();
    return true;
}
