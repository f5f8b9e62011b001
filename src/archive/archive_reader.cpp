/*
 * Locates an archive inside a volume file, either at its start or after a run of leading bytes,
 * and then walks it block by block. isArchive leaves the reader just after the main block. Each
 * readBlock call parses one head at the current position and sets nextBlockPos, which seekToNext
 * then follows. The positions, flags and block records it fills are the ReaderView fields, which
 * saveView and restoreView copy out and back. When the main block marks the heads as encrypted,
 * each later head is decrypted with a key built from the run's password and that head's salt.
 */
#include "archive/archive_reader.h"

#include <cstdlib>
#include <cstring>

#include "archive/header_buffer.h"
#include "common/cancellation.h"
#include "common/exit_code.h"
#include "common/messages.h"
#include "common/user_interface.h"
#include "crypt/crc32.h"
#include "crypt/key_derivation.h"
#include "platform/file_system.h"
#include "text/char_conv.h"

namespace {

// The signature of an attached archive must start within this many bytes.
const size_t kSearchBufferSize = 0x80000;
// End blocks number volumes in 16 bits.
const size_t kMaxVolumes = 0x10000;
// The block searches poll for cancellation once per this many blocks, so a long walk can still be
// stopped without a check on every block.
const int kBlocksPerCancelCheck = 128;

}  // namespace

// The password pointer never stays null: without a run password it points at the reader's own
// empty one, so later code can dereference it without a test.
ArchiveReader::ArchiveReader(Password* runPassword)
    : password(runPassword != nullptr ? runPassword : &ownPassword_) {
    std::memset(headSalt, 0, sizeof headSalt);
    std::memset(&blockHead, 0, sizeof blockHead);
    // EntryHead holds a GrowArray, so entry records are reset field by field rather than with
    // memset.
    resetMainHead(mainHead);
    resetEntryHead(fileHead);
    resetEntryHead(subHead);
    std::memset(&endHead, 0, sizeof endHead);
    initAesTables();
}

ArchiveReader::~ArchiveReader() {
    close();
    // Only the reader's own password is wiped; a borrowed run password is left to its owner.
    ownPassword_.wipe();
}

bool ArchiveReader::openVolume(const char* fileName, const WideChar* wideFileName, bool reportFailure) {
    // The held volume is closed first, so after a failed open no volume is open at all.
    volume_.close();
    return reportFailure ? volume_.openOrReport(fileName, wideFileName) : volume_.open(fileName, wideFileName);
}

bool ArchiveReader::rememberVolume() {
    uint64_t id[2];
    // Without an identity from the system, only the bound on the count holds.
    if (!platformFileIdentity(volume_.handle, &id[0], &id[1])) id[0] = id[1] = 0;
    const size_t count = volumeCount();
    // The duplicate scan runs only for a nonzero identity; otherwise a zero identity would match
    // every earlier volume that also had none.
    for (size_t i = 0; i < count && (id[0] | id[1]) != 0; i++)
        if (seenVolumes_[2 * i] == id[0] && seenVolumes_[2 * i + 1] == id[1]) return false;
    // Volumes are numbered in 16 bits, so once 65536 files are remembered no further one is
    // accepted.
    if (count >= kMaxVolumes) return false;
    seenVolumes_.append(id, 2);
    return true;
}

namespace {

// Entry heads go through copyEntryHead so that subData is copied into the target's own storage;
// the other fields are plain assignments.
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

// ReaderView is the reader's base class, so the reader itself serves as the source here and as the
// target in restoreView.
void ArchiveReader::saveView(ReaderView& view) const { copyView(view, *this); }

void ArchiveReader::restoreView(const ReaderView& view) { copyView(*this, view); }

bool ArchiveReader::openArchive(const char* fileName, const WideChar* wideFileName) {
    if (!openVolume(fileName, wideFileName)) return false;
    if (!isArchive(false)) {
        // A reader that closed the file has said why (a wrong password).
        if (isOpen()) reportError(loadText(MsgUnknownFormat));
        close();
        return false;
    }
    return true;
}

// Unlike openArchive, this expects the file to be open already, always reports the failure and
// then ends the run.
void ArchiveReader::openArchiveOrExit(bool acceptDamaged) {
    if (!isArchive(acceptDamaged)) {
        reportError(loadText(MsgUnknownFormat));
        fatalError(ExitFatal);
    }
}

// Runs after the first seven bytes were read and did not match, so the scan starts at the current
// position. sfxSize becomes that position plus the match offset: for example, base 7 and a match
// at i = 4089 give sfxSize 4096.
bool ArchiveReader::findSignature() {
    const int64_t base = tell();
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kSearchBufferSize));
    if (buffer == nullptr) outOfMemory();
    int got = read(buffer, kSearchBufferSize - 16);
    bool found = false;
    for (int i = 0; i + int(kSignatureSize) <= got; i++) {
        // The first byte is compared inline so that the full isSignature call runs only at
        // candidate offsets.
        if (buffer[i] == 0x5A && isSignature(buffer + i)) {
            sfxSize = uint32_t(base + i);
            seek(sfxSize, kSeekSet);
            uint8_t again[kSignatureSize];
            // Reading the signature again leaves the file just past it, the same position
            // isArchive has when the signature sits at offset 0.
            read(again, sizeof again);
            found = true;
            break;
        }
    }
    std::free(buffer);
    return found;
}

bool ArchiveReader::isArchive(bool acceptDamaged) {
    // Cleared first so that the main block, which says whether heads are encrypted, is itself read
    // in plain.
    headsEncrypted = false;
    uint8_t signature[kSignatureSize];
    if (read(signature, sizeof signature) < int(sizeof signature)) return false;
    sfxSize = 0;
    if (!isSignature(signature) && !findSignature()) return false;

    resetMainHead(mainHead);
    brokenHeader = false;
    // Both positions start just past the signature, where the main block begins.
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
        // With acceptDamaged a main head that fails its check is still used after the report, and
        // the flags below are taken from it as read.
        if (!acceptDamaged) return false;
    }
    isSolid = (mainHead.headFlags & MainSolid) != 0;
    hasComment = (mainHead.headFlags & MainInlineComment) != 0;
    headsEncrypted = (mainHead.headFlags & MainEncryptedHeads) != 0;
    // A crypt version newer than the module knows gives a warning exit code and no archive, with
    // no message here.
    if (mainHead.cryptVersion > kNewestVersion) {
        setExitCode(ExitWarning);
        return false;
    }

    // Leading sub-blocks: a comment among them is the archive comment.
    const int64_t position = tell();
    // The scan below moves the file and both block positions. They are saved so that the caller's
    // first readBlock after isArchive still starts at the block after the main block.
    const int64_t savedCur = curBlockPos;
    const int64_t savedNext = nextBlockPos;
    while (readBlock() != 0 && curHeadType == SubBlock) {
        if (std::strcmp(subHead.name, "CMT") == 0) hasComment = true;
        seekToNext();
    }
    // readBlock closes the file when an encrypted head fails its check, and then the archive
    // cannot be used.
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

// An encrypted head starts with its salt; the key comes from the run's
// password (asked for once, at the first encrypted head) and that salt.
bool ArchiveReader::startEncryptedHead(HeaderBuffer& buffer) {
    // The salt is read straight from the file, ahead of the buffer, so it is never put through the
    // cipher.
    if (read(headSalt, sizeof headSalt) < int(sizeof headSalt)) return false;
    // The password is asked for only while it is empty, so later encrypted heads reuse the one
    // given. Declining the prompt closes the volume and ends the run.
    if (password->empty() && !ui()->askPassword(PasswordPurpose::EncryptedHeads, volume_.name, *password)) {
        close();
        fatalError(ExitUserBreak);
    }
    // Which key derivation is used depends on whether the main head's crypt version reaches
    // kVersionPackedNewKey.
    if (!deriveKey(&headCipher_, password->text(), headSalt, mainHead.cryptVersion >= kVersionPackedNewKey, false))
        return false;
    // From here on, the buffer decrypts every fill for this head.
    buffer.cipher = &headCipher_;
    return true;
}

// An end block that marks a zero tail may fail its check when the seven
// bytes before the current position are all zero.
bool ArchiveReader::isZeroTailEnd() {
    if (blockHead.headType != EndBlock || (blockHead.headFlags & EndZeroTail) == 0) return false;
    const int64_t position = tell();
    // With fewer than seven bytes before the position the tail cannot be checked, so the failure
    // stands.
    if (position < 7) return false;
    uint8_t tail[7];
    seek(position - 7, kSeekSet);
    const bool zero = read(tail, sizeof tail) == int(sizeof tail) &&
                      tail[0] == 0 && tail[1] == 0 && tail[2] == 0 && tail[3] == 0 && tail[4] == 0 &&
                      tail[5] == 0 && tail[6] == 0;
    // The position is put back so the walk goes on from where the head ended.
    seek(position, kSeekSet);
    return zero;
}

size_t ArchiveReader::readBlock() {
    // Each head is parsed in a fresh buffer from the current file position, which becomes
    // curBlockPos.
    curBlockPos = tell();
    HeaderBuffer buffer(&volume_);
    // Heads that start before this offset past sfxSize are read in plain even when heads are
    // encrypted.
    const bool encrypted = headsEncrypted && curBlockPos >= int64_t(sfxSize) + 20;
    if (encrypted && !startEncryptedHead(buffer)) return 0;
    // The first fill is the seven-byte common head. Reading nothing means the file has ended,
    // which is reported only when a position already lies beyond the file's length.
    if (buffer.fill(kSignatureSize) == 0) {
        const int64_t length = fileLength();
        if (curBlockPos > length || nextBlockPos > length) {
            reportError(loadText(MsgUnexpectedEnd));
            setExitCode(ExitWarning);
        }
        return 0;
    }
    parseCommonHead(buffer, blockHead);
    // A head size below seven cannot hold the common head just read, and it would make the
    // remaining size below wrap.
    if (blockHead.headSize < kSignatureSize) {
        reportBrokenHead("???", ExitCrc);
        return 0;
    }
    const bool shortHead = blockHead.headType == OldCommentBlock ||
                           (blockHead.headType == MainBlock && (blockHead.headFlags & MainInlineComment));
    // An old comment block, or a main block with an inline comment, reads only six more bytes; any
    // other block reads the rest of its head. For example, headSize 40 asks for 33 more bytes.
    const size_t wanted = shortHead ? 6 : blockHead.headSize - kSignatureSize;
    if (buffer.fill(wanted) < wanted) {
        // The file ends inside the head: nothing after it can be trusted.
        reportError(loadText(MsgUnexpectedEnd));
        brokenHeader = true;
        setExitCode(ExitCrc);
        return 0;
    }
    // Example: a block at 20 with headSize 40 gives 60, and a file block there packing 1000 bytes
    // moves it to 1060.
    uint64_t next = uint64_t(curBlockPos) + blockHead.headSize;

    bool checked = false;
    switch (blockHead.headType) {
    case MainBlock:
        // Only the BlockHead part is assigned; the type-specific fields are filled by the parse
        // that follows.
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
        // With an inline comment, only the bytes parsed so far enter the check; otherwise the
        // whole buffer does.
        lastHeadCrc = headCheckValue(buffer, (entry.headFlags & InlineComment) != 0);
        checked = true;
        if (lastHeadCrc != entry.headCrc) {
            // A broken sub-block's name gets a marker appended when the name buffer has room for
            // it and its terminator.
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
        // Blocks of other types are skipped whole: with HasDataSize, their next 32 bits give the
        // size of the data that follows the head.
        if (blockHead.headFlags & HasDataSize) next += buffer.get32();
        break;
    }
    // Entry blocks computed their check value above; every other type gets it here, over the whole
    // buffer, for callers such as isArchive to compare.
    if (!checked) lastHeadCrc = headCheckValue(buffer, false);

    if (encrypted) {
        // The data follows the salt and the head's padding to whole blocks.
        next += buffer.paddedSize() + sizeof headSalt;
        // The volume is closed on failure, which openArchive and isArchive take as an error
        // already reported.
        if (lastHeadCrc != blockHead.headCrc && !isZeroTailEnd()) {
            reportError(loadText(MsgEncryptedCrcFailed), volume_.name);
            close();
            brokenHeader = true;
            setExitCode(ExitCrc);
            return 0;
        }
    }

    // Sizes come from the archive: a position that wraps or stands still
    // would make the walk go back or loop.
    if (next > uint64_t(INT64_MAX) || int64_t(next) <= curBlockPos) {
        // A pack size that saturated above, giving INT64_MAX + 1, fails the first test; any sum at
        // or before curBlockPos fails the second.
        reportBrokenHead("???", ExitCrc);
        return 0;
    }
    nextBlockPos = int64_t(next);
    curHeadType = blockHead.headType;
    // Nonzero here, because the common head has been read.
    return buffer.dataSize;
}

void ArchiveReader::seekToNext() { seek(nextBlockPos, kSeekSet); }

// count starts at 1, so the cancellation check falls on the 128th block, the 256th and so on.
size_t ArchiveReader::searchBlock(int32_t blockType) {
    for (int count = 1;; count++) {
        size_t size = readBlock();
        if (size == 0) return 0;
        // The end block ends every search except one for the end block itself.
        if (curHeadType == EndBlock && blockType != EndBlock) return 0;
        if (curHeadType == blockType) return size;
        seekToNext();
        if (count % kBlocksPerCancelCheck == 0) checkCancellation();
    }
}

// Walks like searchBlock but stops at the first sub-block with the given name, and makes no
// cancellation checks.
size_t ArchiveReader::searchSubBlock(const char* subName) {
    for (;;) {
        size_t size = readBlock();
        if (size == 0 || curHeadType == EndBlock) return 0;
        if (curHeadType == SubBlock && std::strcmp(subHead.name, subName) == 0) return size;
        seekToNext();
    }
}
