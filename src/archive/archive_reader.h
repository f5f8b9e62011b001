// The object through which the rest of the module sees an archive: it holds
// the current volume file, knows where the archive starts inside it, reads
// one block head at a time into the records of the block format, checks
// them and walks on. Changing to another volume replaces the file it holds;
// the reader remembers which files it has held, so that a chain of volumes
// cannot lead back to one of them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "common/password.h"
#include "crypt/aes.h"
#include "files/disk_file.h"

class HeaderBuffer;

// What the reader knows of its current volume: positions, flags and the
// records of the last blocks. A copy is kept while another volume is tried,
// and given back when that one cannot be used.
struct ReaderView {
    uint32_t sfxSize = 0;
    int64_t curBlockPos = 0;
    int64_t nextBlockPos = 0;
    int32_t curHeadType = 0;
    uint16_t lastHeadCrc = 0;
    bool brokenHeader = false;
    bool hasComment = false;
    bool isSolid = false;
    bool headsEncrypted = false;
    BlockHead blockHead;
    MainHead mainHead;
    EntryHead fileHead;
    EntryHead subHead;
    EndHead endHead;
};

class ArchiveReader : public ReaderView {
public:
    // password (borrowed; may be null: the reader then keeps an empty one of
    // its own) is the run's password, asked for when the heads are encrypted.
    explicit ArchiveReader(Password* password = nullptr);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the file and checks it; reports and closes on failure.
    bool openArchive(const char* fileName, const WideChar* wideFileName);
    // Opens a file as the current volume, in place of the one held; on
    // failure the previous volume is closed all the same, and with
    // reportFailure "Cannot open %s" is reported.
    bool openVolume(const char* fileName, const WideChar* wideFileName, bool reportFailure = true);
    // Notes the open volume file as held; false when it was held before
    // (under whatever name), or when the archive already has the most
    // volumes its end blocks can number.
    bool rememberVolume();
    size_t volumeCount() const { return seenVolumes_.size() / 2; }
    void saveView(ReaderView& view) const;
    void restoreView(const ReaderView& view);
    // isArchive on the open file; a file that is no archive ends the run (2).
    void openArchiveOrExit(bool acceptDamaged);
    // Finds the signature and reads the main block and the leading sub-blocks.
    bool isArchive(bool acceptDamaged);
    // Head bytes read, 0 when no block could be read.
    size_t readBlock();
    void seekToNext();
    size_t searchBlock(int32_t blockType);
    size_t searchSubBlock(const char* subName);

    // The current volume file.
    DiskFile& file() { return volume_; }
    const char* fileName() const { return volume_.name; }
    const WideChar* wideFileName() const { return volume_.wideName; }
    bool isOpen() const { return volume_.isOpen(); }
    bool close() { return volume_.close(); }
    int read(void* data, size_t size) { return volume_.read(data, size); }
    void seek(int64_t position, int method) { volume_.seek(position, method); }
    int64_t tell() { return volume_.tell(); }
    int64_t fileLength() { return volume_.fileLength(); }

    uint8_t headSalt[8];
    Password* password;

private:
    bool findSignature();
    bool startEncryptedHead(HeaderBuffer& buffer);
    bool isZeroTailEnd();
    void reportBrokenHead(const char* name, int code);

    DiskFile volume_;
    Password ownPassword_;
    // Decrypts the head being read when the heads are encrypted.
    AesContext headCipher_;
    // Device and file number of every volume file held, in pairs.
    GrowArray<uint64_t> seenVolumes_;
};
