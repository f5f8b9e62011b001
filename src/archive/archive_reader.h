// The object through which the rest of the module sees an archive: a file
// that knows where the archive starts inside it, reads one block head at a
// time into the records of the block format, checks them and walks on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "archive/disk_file.h"
#include "extract/packed_stream.h"
#include "platform/grow_array.h"

struct ExtractSettings;

class ArchiveReader : public DiskFile {
public:
    // settings may be null: the reader then uses an empty set of its own.
    explicit ArchiveReader(ExtractSettings* settings = nullptr);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the file and checks it; reports and closes on failure.
    bool openArchive(const char* fileName, const WideChar* wideFileName);
    // isArchive on the open file; a file that is no archive ends the run (2).
    void openArchiveOrExit(bool acceptDamaged);
    // Finds the signature and reads the main block and the leading sub-blocks.
    bool isArchive(bool acceptDamaged);
    // Head bytes read, 0 when no block could be read.
    size_t readBlock();
    void seekToNext();
    size_t searchBlock(int32_t blockType);
    size_t searchSubBlock(const char* subName);
    // The comment in the ANSI code page; false when there is none.
    bool getComment(GrowArray<char>& text);
    // Unpacks the data of the sub-block just read into data (destination
    // null) or into destination.
    bool readSubData(GrowArray<uint8_t>* data, DiskFile* destination);

    uint8_t headSalt[8];
    PackedStream subStream;
    ExtractSettings* settings;
    uint32_t sfxSize;
    int64_t curBlockPos;
    int64_t nextBlockPos;
    int32_t curHeadType;
    uint16_t lastHeadCrc;
    bool brokenHeader;
    bool hasComment;
    bool isSolid;
    bool headsEncrypted;
    BlockHead blockHead;
    MainHead mainHead;
    EntryHead fileHead;
    EntryHead subHead;
    EndHead endHead;

private:
    bool findSignature();
    bool readEncryptedHeadStart();
    void reportBrokenHead(const char* name, int code);

    ExtractSettings* ownSettings_;
};

// Largest sub-block data that is unpacked into memory (comments, security
// data): a head may claim any size, memory is not handed out on its word.
const uint32_t kMaxSubDataInMemory = 16u << 20;
