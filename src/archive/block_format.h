// The archive block format as the module reads it: block types, flag bits,
// the records each block is read into, and the parsing of their fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/grow_array.h"
#include "files/local_time.h"
#include "text/wide_string.h"
#include "unpack/unpack_version.h"

class HeaderBuffer;

// The seven signature bytes are compared one by one against constants, so
// that the module's own image never holds them in one piece and the search
// for an attached archive cannot stop inside the module.
inline bool isSignature(const uint8_t* p) {
    return p[0] == 0x5A && p[1] == 0x61 && p[2] == 0x6D && p[3] == 0x21 && p[4] == 0x1A &&
           p[5] == 0x07 && p[6] == 0x00;
}
const size_t kSignatureSize = 7;
// Writes the signature (for the builder; the module never writes one).
void writeSignature(uint8_t* out);

enum BlockType : int32_t {
    MainBlock = 0x73,
    FileBlock = 0x74,
    OldCommentBlock = 0x75,
    OldAuthenticityBlock = 0x76,
    OldSignatureBlock = 0x79,
    SubBlock = 0x7A,
    EndBlock = 0x7B,
};

enum HeadFlags : uint16_t {
    HasDataSize = 0x8000,

    // Written by zampack on every volume of a multi-volume archive, and on
    // its first volume; the reader looks only at MainFirstVolume, which a
    // volume that follows another must not carry.
    MainVolume = 0x0001,
    MainFirstVolume = 0x0100,
    MainInlineComment = 0x0002,
    MainSolid = 0x0008,
    MainNewNumbering = 0x0010,
    MainEncryptedHeads = 0x0080,
    MainCryptVersion = 0x0200,

    SplitBefore = 0x0001,
    SplitAfter = 0x0002,
    EntryEncrypted = 0x0004,
    InlineComment = 0x0008,
    SolidEntry = 0x0010,
    DirectoryMask = 0x00E0,
    // The window size bits of a file block: 4 MiB, the only size decoded.
    Dictionary4M = 0x00C0,
    LargeSizes = 0x0100,
    WideNameFlag = 0x0200,
    HasSalt = 0x0400,
    VersionedName = 0x0800,
    ExtTimesFlag = 0x1000,

    EndNextVolume = 0x0001,
    EndDataCrc = 0x0002,
    EndZeroTail = 0x0004,
    EndVolumeNumber = 0x0008,
};

const uint8_t kMethodStored = 0x30;
const uint8_t kMethodBest = 0x35;
// Method version of stored data.
const uint8_t kVersionStored = 20;
// Highest head-encryption and method version the module understands.
const uint8_t kNewestVersion = kVersionPackedNewKey;

// Host systems whose attributes are Windows attribute bits.
const uint8_t kHostMsDos = 0;
const uint8_t kHostWindows = 2;

enum FileAttributeBits : uint32_t {
    AttrReadOnly = 0x01,
    AttrVolumeLabel = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
};

// Longest name the extractor takes whole: its name buffers hold 1023
// characters and the terminating zero.
const size_t kMaxNameBytes = 1023;

struct BlockHead {
    uint16_t headCrc;
    int32_t headType;
    uint16_t headFlags;
    uint16_t headSize;
};

struct MainHead : BlockHead {
    uint16_t mainReserved1;
    uint32_t mainReserved2;
    uint8_t cryptVersion;
};

// A file block or a sub-block.
struct EntryHead : BlockHead {
    uint32_t packSize;
    uint32_t unpSize;
    uint8_t hostOs;
    uint32_t dataCrc;
    uint32_t dosTime;
    uint8_t unpVersion;
    uint8_t method;
    uint16_t nameSize;
    uint32_t attributes;
    uint32_t packSizeHigh;
    uint32_t unpSizeHigh;
    char name[1024];
    WideChar wideName[1024];
    // The stored name did not fit the name buffers, or its UTF-8 broke off:
    // `name` holds only its beginning.
    bool nameCut;
    GrowArray<uint8_t> subData;
    uint8_t salt[8];
    BrokenTime mtime, ctime, atime, arctime;
    uint64_t fullPackSize;
    uint64_t fullUnpSize;
};

struct EndHead : BlockHead {
    uint32_t archiveDataCrc;
    uint16_t volumeNumber;
};

void resetMainHead(MainHead& head);
// Clears every field (subData emptied, storage kept).
void resetEntryHead(EntryHead& head);
// Every field, subData copied into the target's own storage.
void copyEntryHead(EntryHead& to, const EntryHead& from);

inline bool isDirectory(const EntryHead& head) { return (head.headFlags & DirectoryMask) == DirectoryMask; }
// Hosts 0 to 2 store Windows attributes; 0x08 there marks a volume label.
inline bool isVolumeLabel(const EntryHead& head) { return head.hostOs <= 2 && (head.attributes & 0x08) != 0; }
// Other hosts' attribute bits mean nothing here: plain folder or file.
void convertAttributes(EntryHead& head);

// The common seven bytes (the buffer's parse position must be 0).
void parseCommonHead(HeaderBuffer& buffer, BlockHead& head);
void parseMainFields(HeaderBuffer& buffer, MainHead& head);
void parseEndFields(HeaderBuffer& buffer, EndHead& head);
// Everything after the common head of a file block (isFile) or a sub-block:
// sizes, name, sub-block data, salt, times. Leaves the parse position after
// the last parsed field.
void parseEntryFields(HeaderBuffer& buffer, EntryHead& head, bool isFile);
// Extended times word and the fields it announces.
void parseExtTimes(HeaderBuffer& buffer, EntryHead& head);
// Folder flag from old versions, attributes of foreign hosts, '\' separators.
void normalizeEntry(EntryHead& head);
// Low 16 bits of the complemented head CRC over the buffer.
uint16_t headCheckValue(const HeaderBuffer& buffer, bool parsedOnly);
