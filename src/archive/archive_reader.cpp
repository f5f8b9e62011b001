#include "archive/archive_reader.h"

#include <cstdlib>
#include <cstring>

#include "archive/header_buffer.h"
#include "common/cancellation.h"
#include "common/exit_code.h"
#include "common/messages.h"
#include "common/user_interface.h"
#include "crypt/crc32.h"
#include "platform/file_system.h"
#include "text/char_conv.h"

namespace {

// The signature of an attached archive must start within this many bytes.
const size_t kSearchBufferSize = 0x80000;
// End blocks number volumes in 16 bits.
const size_t kMaxVolumes = 0x10000;
const int kBlocksPerCancelCheck = 128;

}  // namespace

ArchiveReader::ArchiveReader(Password* runPassword)
    : password(runPassword != nullptr ? runPassword : &ownPassword_) {
    std::memset(headSalt, 0, sizeof headSalt);
    std::memset(&blockHead, 0, sizeof blockHead);
    resetMainHead(mainHead);
    resetEntryHead(fileHead);
    resetEntryHead(subHead);
    std::memset(&endHead, 0, sizeof endHead);
}

ArchiveReader::~ArchiveReader() {
    close();
    ownPassword_.wipe();
}

bool ArchiveReader::openVolume(const char* fileName, const WideChar* wideFileName, bool reportFailure) {
    volume_.close();
    return reportFailure ? volume_.openOrReport(fileName, wideFileName) : volume_.open(fileName, wideFileName);
}

bool ArchiveReader::rememberVolume() {
    uint64_t id[2];
    // Without an identity from the system, only the bound on the count holds.
    if (!platformFileIdentity(volume_.handle, &id[0], &id[1])) id[0] = id[1] = 0;
    const size_t count = volumeCount();
    for (size_t i = 0; i < count && (id[0] | id[1]) != 0; i++)
        if (seenVolumes_[2 * i] == id[0] && seenVolumes_[2 * i + 1] == id[1]) return false;
    if (count >= kMaxVolumes) return false;
    seenVolumes_.append(id, 2);
    return true;
}

namespace {

void copyView(ReaderView& to, const ReaderView& from) {
    to.sfxSize = from.sfxSize;
    to.curBlockPos = from.curBlockPos;
    to.nextBlockPos = from.nextBlockPos;
    to.curHeadType = from.curHeadType;
    to.lastHeadCrc = from.lastHeadCrc;
    to.brokenHeader = from.brokenHeader;
    to.hasComment = from.hasComment;
    to.isSolid = from.isSolid;
    to.headsEncrypted = from.headsEncrypted;
    to.blockHead = from.blockHead;
    to.mainHead = from.mainHead;
    copyEntryHead(to.fileHead, from.fileHead);
    copyEntryHead(to.subHead, from.subHead);
    to.endHead = from.endHead;
}

}  // namespace

void ArchiveReader::saveView(ReaderView& view) const { copyView(view, *this); }

void ArchiveReader::restoreView(const ReaderView& view) { copyView(*this, view); }

bool ArchiveReader::openArchive(const char* fileName, const WideChar* wideFileName) {
    if (!openVolume(fileName, wideFileName)) return false;
    if (!isArchive(false)) {
        reportError(loadText(MsgUnknownFormat));
        close();
        return false;
    }
    return true;
}

void ArchiveReader::openArchiveOrExit(bool acceptDamaged) {
    if (!isArchive(acceptDamaged)) {
        reportError(loadText(MsgUnknownFormat));
        fatalError(ExitFatal);
    }
}

bool ArchiveReader::findSignature() {
    const int64_t base = tell();
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kSearchBufferSize));
    if (buffer == nullptr) outOfMemory();
    int got = read(buffer, kSearchBufferSize - 16);
    bool found = false;
    for (int i = 0; i + int(kSignatureSize) <= got; i++) {
        if (buffer[i] == 0x5A && isSignature(buffer + i)) {
            sfxSize = uint32_t(base + i);
            seek(sfxSize, kSeekSet);
            uint8_t again[kSignatureSize];
            read(again, sizeof again);
            found = true;
            break;
        }
    }
    std::free(buffer);
    return found;
}

bool ArchiveReader::isArchive(bool acceptDamaged) {
    headsEncrypted = false;
    uint8_t signature[kSignatureSize];
    if (read(signature, sizeof signature) < int(sizeof signature)) return false;
    sfxSize = 0;
    if (!isSignature(signature) && !findSignature()) return false;

    resetMainHead(mainHead);
    brokenHeader = false;
    curBlockPos = nextBlockPos = int64_t(sfxSize) + int64_t(kSignatureSize);
    // A file without a readable main block offers nothing to go on with,
    // damaged or not.
    if (readBlock() == 0 || curHeadType != MainBlock) {
        reportError(loadText(MsgArchiveHeadCorrupt));
        return false;
    }
    seekToNext();
    if (lastHeadCrc != mainHead.headCrc) {
        reportError(loadText(MsgArchiveHeadCorrupt));
        if (!acceptDamaged) return false;
    }
    isSolid = (mainHead.headFlags & MainSolid) != 0;
    hasComment = (mainHead.headFlags & MainInlineComment) != 0;
    headsEncrypted = (mainHead.headFlags & MainEncryptedHeads) != 0;
    if (mainHead.cryptVersion > kNewestVersion) {
        setExitCode(ExitWarning);
        return false;
    }

    // Leading sub-blocks: a comment among them is the archive comment.
    const int64_t position = tell();
    const int64_t savedCur = curBlockPos;
    const int64_t savedNext = nextBlockPos;
    while (readBlock() != 0 && curHeadType == SubBlock) {
        if (std::strcmp(subHead.name, "CMT") == 0) hasComment = true;
        seekToNext();
    }
    if (!isOpen()) return false;
    curBlockPos = savedCur;
    nextBlockPos = savedNext;
    seek(position, kSeekSet);
    return true;
}

void ArchiveReader::reportBrokenHead(const char* entryName, int code) {
    reportError(loadText(MsgHeaderCorrupt), entryName);
    brokenHeader = true;
    setExitCode(code);
}

bool ArchiveReader::readEncryptedHeadStart() {
    if (read(headSalt, sizeof headSalt) < int(sizeof headSalt)) return false;
    if (password->empty() && !ui()->askPassword(PasswordPurpose::EncryptedHeads, volume_.name, *password)) {
        close();
        fatalError(ExitUserBreak);
    }
    // Encrypted heads need the key derivation and the cipher, which this
    // build does not hold yet: the head cannot be read, as with a wrong
    // password.
    reportError(loadText(MsgEncryptedCrcFailed), volume_.name);
    close();
    brokenHeader = true;
    setExitCode(ExitCrc);
    return false;
}

size_t ArchiveReader::readBlock() {
    curBlockPos = tell();
    if (headsEncrypted && curBlockPos >= int64_t(sfxSize) + 20 && !readEncryptedHeadStart()) return 0;

    HeaderBuffer buffer(&volume_);
    if (buffer.fill(kSignatureSize) == 0) {
        const int64_t length = fileLength();
        if (curBlockPos > length || nextBlockPos > length) {
            reportError(loadText(MsgUnexpectedEnd));
            setExitCode(ExitWarning);
        }
        return 0;
    }
    parseCommonHead(buffer, blockHead);
    if (blockHead.headSize < kSignatureSize) {
        reportBrokenHead("???", ExitCrc);
        return 0;
    }
    const bool shortHead = blockHead.headType == OldCommentBlock ||
                           (blockHead.headType == MainBlock && (blockHead.headFlags & MainInlineComment));
    const size_t wanted = shortHead ? 6 : blockHead.headSize - kSignatureSize;
    if (buffer.fill(wanted) < wanted) {
        // The file ends inside the head: nothing after it can be trusted.
        reportError(loadText(MsgUnexpectedEnd));
        brokenHeader = true;
        setExitCode(ExitCrc);
        return 0;
    }
    uint64_t next = uint64_t(curBlockPos) + blockHead.headSize;

    bool checked = false;
    switch (blockHead.headType) {
    case MainBlock:
        static_cast<BlockHead&>(mainHead) = blockHead;
        parseMainFields(buffer, mainHead);
        break;
    case FileBlock:
    case SubBlock: {
        const bool isFile = blockHead.headType == FileBlock;
        EntryHead& entry = isFile ? fileHead : subHead;
        static_cast<BlockHead&>(entry) = blockHead;
        parseEntryFields(buffer, entry, isFile);
        if (isFile) normalizeEntry(entry);
        // A size that would carry the position past the largest file offset
        // (or wrap it) is damage, caught below.
        next = entry.fullPackSize > uint64_t(INT64_MAX) - next ? uint64_t(INT64_MAX) + 1 : next + entry.fullPackSize;
        lastHeadCrc = headCheckValue(buffer, (entry.headFlags & InlineComment) != 0);
        checked = true;
        if (lastHeadCrc != entry.headCrc) {
            if (!isFile) {
                size_t length = std::strlen(entry.name);
                const char mark[] = "- ???";
                if (length + sizeof mark <= sizeof entry.name) std::memcpy(entry.name + length, mark, sizeof mark);
            }
            brokenHeader = true;
            setExitCode(ExitWarning);
            reportError(loadText(MsgHeaderCorrupt), oemToAnsiStatic(entry.name));
        }
        break;
    }
    case EndBlock:
        static_cast<BlockHead&>(endHead) = blockHead;
        parseEndFields(buffer, endHead);
        break;
    default:
        if (blockHead.headFlags & HasDataSize) next += buffer.get32();
        break;
    }
    if (!checked) lastHeadCrc = headCheckValue(buffer, false);

    // Sizes come from the archive: a position that wraps or stands still
    // would make the walk go back or loop.
    if (next > uint64_t(INT64_MAX) || int64_t(next) <= curBlockPos) {
        reportBrokenHead("???", ExitCrc);
        return 0;
    }
    nextBlockPos = int64_t(next);
    curHeadType = blockHead.headType;
    return buffer.dataSize;
}

void ArchiveReader::seekToNext() { seek(nextBlockPos, kSeekSet); }

size_t ArchiveReader::searchBlock(int32_t blockType) {
    for (int count = 1;; count++) {
        size_t size = readBlock();
        if (size == 0) return 0;
        if (curHeadType == EndBlock && blockType != EndBlock) return 0;
        if (curHeadType == blockType) return size;
        seekToNext();
        if (count % kBlocksPerCancelCheck == 0) checkCancellation();
    }
}

size_t ArchiveReader::searchSubBlock(const char* subName) {
    for (;;) {
        size_t size = readBlock();
        if (size == 0 || curHeadType == EndBlock) return 0;
        if (curHeadType == SubBlock && std::strcmp(subHead.name, subName) == 0) return size;
        seekToNext();
    }
}
