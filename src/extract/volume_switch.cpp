// The change from one volume of a multi-volume archive to the next, for the
// packed-data stream (a file's data goes on there) and for the walk over the
// blocks (the end block announces another volume). The next name comes from
// the volume naming rules, with one try of the extension scheme, and then
// from the user. A volume is taken only when it follows the one before: not
// a file held before, not a first volume, the same kind of archive, and the
// continuing part where a part goes on. Otherwise the reader keeps the volume
// it had, at its old position and with what it knew of it, and the caller
// sees a missing volume. The decoder and the stream's cipher are not touched:
// they carry on over the change.
#include <cstring>

#include "archive/archive_reader.h"
#include "archive/volume_names.h"
#include "common/messages.h"
#include "common/user_interface.h"
#include "extract/packed_stream.h"
#include "text/char_conv.h"
#include "text/narrow_string.h"
#include "text/wide_string.h"

namespace {

const EntryHead& governingHead(const ArchiveReader& archive) {
    return archive.curHeadType == SubBlock ? archive.subHead : archive.fileHead;
}

bool partContinues(const ArchiveReader& archive) {
    return (archive.curHeadType == FileBlock || archive.curHeadType == SubBlock) &&
           (governingHead(archive).headFlags & SplitAfter) != 0;
}

// The part now read continues the one that ended: the same item (name and
// full size) marked as continued from the previous volume.
bool continuesPart(const EntryHead& now, const EntryHead& before) {
    return (now.headFlags & SplitBefore) != 0 && now.nameSize == before.nameSize &&
           now.fullUnpSize == before.fullUnpSize && wideCompare(now.wideName, before.wideName) == 0;
}

// Reads the volume just opened as the one after `before`; a file that is no
// archive ends the run. On success the reader stands at the data of the
// continuing part, or after the first block head of the volume.
bool takeUpVolume(ArchiveReader& archive, const ReaderView& before, bool continues) {
    if (!archive.rememberVolume()) return false;
    archive.openArchiveOrExit(true);
    const uint16_t flags = archive.mainHead.headFlags;
    const uint16_t sameInEveryVolume = MainVolume | MainSolid | MainNewNumbering;
    if ((flags & MainFirstVolume) != 0 || ((flags ^ before.mainHead.headFlags) & sameInEveryVolume) != 0)
        return false;
    if (continues) {
        if (archive.searchBlock(before.curHeadType) == 0) return false;
        const EntryHead& partBefore = before.curHeadType == SubBlock ? before.subHead : before.fileHead;
        if (!continuesPart(governingHead(archive), partBefore)) return false;
        if (archive.curHeadType == FileBlock) convertAttributes(archive.fileHead);
        const EntryHead& now = governingHead(archive);
        archive.seek(archive.nextBlockPos - int64_t(now.fullPackSize), kSeekSet);
        return true;
    }
    // At an end block: the volume starts with the rest of the file the one
    // before ended with when that file went on (its data was not read), and
    // only then.
    if (archive.readBlock() != 0 && archive.curHeadType == FileBlock) {
        const bool wentOn = (before.fileHead.headFlags & SplitAfter) != 0;
        const bool goesOn = (archive.fileHead.headFlags & SplitBefore) != 0;
        if (wentOn != goesOn || (goesOn && !continuesPart(archive.fileHead, before.fileHead))) return false;
    }
    return true;
}

bool tryVolume(ArchiveReader& archive, const char* name, const WideChar* wideName, const ReaderView& before,
               bool continues) {
    if (!archive.openVolume(name, wideName, false)) return false;
    if (takeUpVolume(archive, before, continues)) return true;
    reportError(loadText(MsgNotNextVolume), name);
    archive.close();
    return false;
}

}  // namespace

bool switchToNextVolume(ArchiveReader* archive, PackedStream* stream) {
    if (!archive->isOpen()) return false;
    const bool continues = partContinues(*archive);
    const EntryHead& head = governingHead(*archive);
    if (stream != nullptr && continues && head.unpVersion >= 20 && head.dataCrc != 0xFFFFFFFFu &&
        stream->packedCrc != ~head.dataCrc) {
        // A file head's name is in the ANSI code page by now (extraction
        // converted it); a sub-block's is still as stored.
        const char* name = archive->curHeadType == SubBlock ? oemToAnsiStatic(head.name) : head.name;
        reportError(loadText(MsgPackedCrcFailed), name);
    }

    // The first volume counts as held from here on.
    if (archive->volumeCount() == 0) archive->rememberVolume();
    ReaderView before;
    archive->saveView(before);
    char current[1024];
    WideChar currentWide[1024];
    copyLimited(current, archive->fileName(), sizeof current);
    wideCopyLimited(currentWide, archive->wideFileName(), 1024);
    const int64_t position = archive->tell();
    archive->close();

    NameBuffer next;
    WideChar nextWide[1024];
    nextWide[0] = 0;
    copyLimited(next, current, sizeof next);
    const bool extensionScheme = (before.mainHead.headFlags & MainNewNumbering) == 0;
    bool named = nextVolumeName(next, sizeof next, extensionScheme);
    if (named && currentWide[0] != 0 && !nextWideVolumeName(current, currentWide, next, nextWide)) nextWide[0] = 0;
    bool fallbackTried = false;
    for (;;) {
        if (named && tryVolume(*archive, next, nextWide[0] != 0 ? nextWide : nullptr, before, continues)) break;
        if (!fallbackTried) {
            // Volumes named the other way, once.
            fallbackTried = true;
            NameBuffer other;
            copyLimited(other, current, sizeof other);
            if (nextVolumeName(other, sizeof other, true) && (!named || std::strcmp(other, next) != 0) &&
                tryVolume(*archive, other, nullptr, before, continues))
                break;
        }
        if (!named) copyLimited(next, current, sizeof next);
        if (!ui()->askNextVolume(next)) {
            reportError(loadText(MsgVolumeAbsent));
            if (archive->openVolume(current, currentWide[0] != 0 ? currentWide : nullptr)) {
                archive->seek(position, kSeekSet);
            }
            archive->restoreView(before);
            return false;
        }
        named = true;
        nextWide[0] = 0;
    }

    ui()->announceVolume(archive->fileName());
    if (stream != nullptr) {
        const EntryHead& part = governingHead(*archive);
        stream->continuesInNextVolume = (part.headFlags & SplitAfter) != 0;
        stream->packedLeft = part.fullPackSize;
        stream->progressTotal = uint64_t(archive->fileLength());
        stream->readInVolume = 0;
        stream->packedCrc = 0xFFFFFFFF;
    }
    return true;
}
