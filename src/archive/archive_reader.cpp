#include "archive/archive_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/header_buffer.h"
#include "archive/position_guard.h"
#include "crypt/crc32.h"
#include "extract/exit_code.h"
#include "extract/extract_settings.h"
#include "frame/messages.h"
#include "frame/ui_callbacks.h"
#include "text/char_conv.h"
#include "unpack/decompressor.h"

namespace {

// The signature of an attached archive must start within this many bytes.
const size_t kSearchBufferSize = 0x80000;
const int kBlocksPerCancelCheck = 128;

}  // namespace

ArchiveReader::ArchiveReader(ExtractSettings* runSettings)
    : settings(runSettings),
      sfxSize(0),
      curBlockPos(0),
      nextBlockPos(0),
      curHeadType(0),
      lastHeadCrc(0),
      brokenHeader(false),
      hasComment(false),
      isSolid(false),
      headsEncrypted(false),
      ownSettings_(nullptr) {
    std::memset(headSalt, 0, sizeof headSalt);
    std::memset(&blockHead, 0, sizeof blockHead);
    resetMainHead(mainHead);
    resetEntryHead(fileHead);
    resetEntryHead(subHead);
    std::memset(&endHead, 0, sizeof endHead);
    if (settings == nullptr) {
        ownSettings_ = new (std::nothrow) ExtractSettings;
        if (ownSettings_ == nullptr) outOfMemory();
        settings = ownSettings_;
    }
}

ArchiveReader::~ArchiveReader() {
    delete ownSettings_;
    close();
}

bool ArchiveReader::openArchive(const char* fileName, const WideChar* wideFileName) {
    if (!openOrReport(fileName, wideFileName)) return false;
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
    if (settings->password[0] == 0 &&
        !ui()->askPassword(2, name, settings->password, sizeof settings->password)) {
        close();
        fatalError(ExitUserBreak);
    }
    // Encrypted heads need the key derivation and the cipher, which this
    // build does not hold yet: the head cannot be read, as with a wrong
    // password.
    reportError(loadText(MsgEncryptedCrcFailed), name);
    close();
    brokenHeader = true;
    setExitCode(ExitCrc);
    return false;
}

size_t ArchiveReader::readBlock() {
    curBlockPos = tell();
    if (headsEncrypted && curBlockPos >= int64_t(sfxSize) + 20 && !readEncryptedHeadStart()) return 0;

    HeaderBuffer buffer(this);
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

bool ArchiveReader::getComment(GrowArray<char>& text) {
    if (!hasComment) return false;
    PositionGuard guard(*this);
    if (mainHead.headFlags & MainInlineComment) {
        // The old embedded comment is not shown.
        seek(int64_t(sfxSize) + 20, kSeekSet);
        readBlock();
        return false;
    }
    seek(int64_t(sfxSize) + int64_t(kSignatureSize) + mainHead.headSize, kSeekSet);
    if (searchSubBlock("CMT") == 0) return false;
    const bool utf16 = (subHead.attributes & 1) != 0;
    GrowArray<uint8_t> raw;
    if (!readSubData(&raw, nullptr)) return false;
    if (utf16) {
        size_t units = raw.size() / 2;
        GrowArray<WideChar> wide;
        wide.setSize(units + 1);
        utf16BytesToWide(raw.data(), wide.data(), units);
        wide[units] = 0;
        text.setSize(4 * units + 1);
        if (!wideToAnsi(wide.data(), text.data(), text.size())) text[0] = 0;
        text.setSize(std::strlen(text.data()));
    } else {
        text.setSize(0);
        text.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    // Keep a terminating zero behind the text for callers that want a string.
    text.grow(1);
    text[text.size() - 1] = 0;
    text.setSize(text.size() - 1);
    return !text.empty();
}

bool ArchiveReader::readSubData(GrowArray<uint8_t>* data, DiskFile* destination) {
    if (lastHeadCrc != subHead.headCrc) {
        setExitCode(ExitCrc);
        return false;
    }
    if (subHead.unpVersion > kNewestVersion || subHead.method < kMethodStored || subHead.method > kMethodBest)
        return false;
    if (subHead.packSize == 0 && (subHead.headFlags & SplitAfter) == 0) return true;

    subStream.resetStream();
    if (destination == nullptr) {
        if (data == nullptr) return false;
        if (subHead.unpSize > kMaxSubDataInMemory) {
            setExitCode(ExitCrc);
            return false;
        }
        data->setSize(subHead.unpSize);
        subStream.setMemoryOutput(data->data(), subHead.unpSize);
    }
    if (subHead.headFlags & EntryEncrypted) {
        if (settings->password[0] == 0) return false;
        subStream.setDecryption(subHead.unpVersion, settings->password,
                                (subHead.headFlags & HasSalt) ? subHead.salt : nullptr,
                                subHead.unpVersion >= kNewestVersion);
    }
    subStream.packedLeft = subHead.packSize;
    subStream.setEndpoints(this, destination);
    subStream.continuesInNextVolume = (subHead.headFlags & SplitAfter) != 0;
    subStream.subHeader = &subHead;

    if (subHead.method == kMethodStored) {
        copyStoredData(&subStream, subHead.unpSize);
    } else {
        Decompressor decoder(&subStream);
        if (!decoder.allocateWindow()) outOfMemory();
        decoder.setUnpackedSize(subHead.unpSize);
        decoder.decompress(subHead.unpVersion, false);
    }
    if (~subStream.outputCrc != subHead.dataCrc) {
        setExitCode(ExitCrc);
        if (data != nullptr) data->reset();
        return false;
    }
    return true;
}
