/*
 * Fills the block records from a head buffer, field by field in the stored order, and resets and
 * copies those records. parseEntryFields drives the entry parse: the fixed fields, then the name
 * (narrow, UTF-8, or narrow plus a packed wide form), sub-block data, salt and times, with
 * parseExtTimes reading the optional extended times. normalizeEntry then adjusts a file block's
 * flags, attributes and separators. headCheckValue turns the buffer's CRC into the 16-bit value
 * that a head stores.
 */
#include "archive/block_format.h"

#include <cstring>

#include "archive/header_buffer.h"
#include "archive/wide_name.h"
#include "text/char_conv.h"

namespace {

// The name field is taken into a buffer of this size, zero-terminated.
const size_t kNameFieldLimit = 4095;

void clearTime(BrokenTime& t) { std::memset(&t, 0, sizeof t); }

// Stops at limit, so a field without a zero byte yields limit.
size_t boundedLength(const char* s, size_t limit) {
    size_t n = 0;
    while (n < limit && s[n] != 0) n++;
    return n;
}

// Returns false when the name had to be cut.
bool copyNarrowName(char* out, const char* src, size_t length) {
    // head.name holds 1023 bytes plus the terminator, so longer names are cut there.
    bool whole = length <= 1023;
    if (!whole) length = 1023;
    std::memcpy(out, src, length);
    out[length] = 0;
    return whole;
}

void parseName(HeaderBuffer& buffer, EntryHead& head, bool isFile) {
    static_assert(sizeof head.name == 1024, "name buffer");
    char field[kNameFieldLimit + 1];
    // A name longer than the field limit is taken only up to that limit.
    size_t taken = head.nameSize < kNameFieldLimit ? head.nameSize : kNameFieldLimit;
    buffer.getBytes(field, taken);
    field[taken] = 0;
    head.name[0] = 0;
    head.wideName[0] = 0;
    head.nameCut = false;

    // length covers the narrow part: up to the first zero byte, or the whole taken field.
    size_t length = boundedLength(field, taken);
    // Sub-blocks, and file blocks without WideNameFlag, store only a narrow name.
    if (!isFile || (head.headFlags & WideNameFlag) == 0) {
        if (!copyNarrowName(head.name, field, length)) head.nameCut = true;
    } else if (length == head.nameSize) {
        // No zero byte: the whole field is UTF-8.
        if (utf8ToWide(field, head.wideName, 1024) != field + length) head.nameCut = true;
        // The narrow name is derived from the wide one, and a failed conversion leaves it empty.
        if (!wideToAnsi(head.wideName, head.name, 1024)) head.name[0] = 0;
        head.name[1023] = 0;
        ansiToOem(head.name, head.name, 1024);
    } else {
        if (!copyNarrowName(head.name, field, length)) head.nameCut = true;
        // After the narrow name and its zero byte come the packed wide bytes, capped to what was
        // taken. For example, nameSize 20 with a 7-byte narrow name leaves 12 packed bytes
        // starting at offset 8.
        size_t packed = head.nameSize - length - 1;
        if (packed > taken - length - 1) packed = taken - length - 1;
        decodeWideName(reinterpret_cast<const uint8_t*>(field), taken, length + 1, packed, head.wideName, 1024);
    }
    // Without a wide name the flag is dropped, so later code never relies on an empty wideName.
    if (head.wideName[0] == 0) head.headFlags &= ~WideNameFlag;
}

}  // namespace

void resetMainHead(MainHead& head) {
    // Only the BlockHead part is zeroed before the type and size get their reset values.
    std::memset(static_cast<BlockHead*>(&head), 0, sizeof(BlockHead));
    head.headType = MainBlock;
    head.headSize = 13;
    head.mainReserved1 = 0;
    head.mainReserved2 = 0;
    head.cryptVersion = 0;
}

void resetEntryHead(EntryHead& head) {
    head.headCrc = 0;
    head.headType = 0;
    head.headFlags = 0;
    head.headSize = 0;
    head.packSize = head.unpSize = 0;
    head.hostOs = 0;
    head.dataCrc = head.dosTime = 0;
    head.unpVersion = head.method = 0;
    head.nameSize = 0;
    head.attributes = 0;
    head.packSizeHigh = head.unpSizeHigh = 0;
    head.name[0] = 0;
    head.wideName[0] = 0;
    head.nameCut = false;
    // setSize(0) empties subData and keeps its storage.
    head.subData.setSize(0);
    std::memset(head.salt, 0, sizeof head.salt);
    clearTime(head.mtime);
    clearTime(head.ctime);
    clearTime(head.atime);
    clearTime(head.arctime);
    head.fullPackSize = head.fullUnpSize = 0;
}

void copyEntryHead(EntryHead& to, const EntryHead& from) {
    static_cast<BlockHead&>(to) = from;
    to.packSize = from.packSize;
    to.unpSize = from.unpSize;
    to.hostOs = from.hostOs;
    to.dataCrc = from.dataCrc;
    to.dosTime = from.dosTime;
    to.unpVersion = from.unpVersion;
    to.method = from.method;
    to.nameSize = from.nameSize;
    to.attributes = from.attributes;
    to.packSizeHigh = from.packSizeHigh;
    to.unpSizeHigh = from.unpSizeHigh;
    std::memcpy(to.name, from.name, sizeof to.name);
    std::memcpy(to.wideName, from.wideName, sizeof to.wideName);
    to.nameCut = from.nameCut;
    // subData is refilled from the source rather than assigned, so the target keeps its own
    // storage.
    to.subData.setSize(0);
    to.subData.append(from.subData.data(), from.subData.size());
    std::memcpy(to.salt, from.salt, sizeof to.salt);
    to.mtime = from.mtime;
    to.ctime = from.ctime;
    to.atime = from.atime;
    to.arctime = from.arctime;
    to.fullPackSize = from.fullPackSize;
    to.fullUnpSize = from.fullUnpSize;
}

void convertAttributes(EntryHead& head) {
    // Hosts 3 and up get only the folder or plain-file attribute bit.
    if (head.hostOs >= 3) head.attributes = isDirectory(head) ? 0x10 : 0x20;
}

// Fields come in stored order (check value, type, flags, size), each little-endian.
void parseCommonHead(HeaderBuffer& buffer, BlockHead& head) {
    head.headCrc = buffer.get16();
    head.headType = buffer.get8();
    head.headFlags = buffer.get16();
    head.headSize = buffer.get16();
}

void parseMainFields(HeaderBuffer& buffer, MainHead& head) {
    head.mainReserved1 = buffer.get16();
    head.mainReserved2 = buffer.get32();
    // The crypt version byte is present only with MainCryptVersion; without it the version counts
    // as 0.
    head.cryptVersion = (head.headFlags & MainCryptVersion) ? buffer.get8() : 0;
}

void parseEndFields(HeaderBuffer& buffer, EndHead& head) {
    head.archiveDataCrc = (head.headFlags & EndDataCrc) ? buffer.get32() : 0;
    head.volumeNumber = (head.headFlags & EndVolumeNumber) ? buffer.get16() : 0;
}

void parseEntryFields(HeaderBuffer& buffer, EntryHead& head, bool isFile) {
    head.packSize = buffer.get32();
    head.unpSize = buffer.get32();
    head.hostOs = buffer.get8();
    head.dataCrc = buffer.get32();
    head.dosTime = buffer.get32();
    head.unpVersion = buffer.get8();
    head.method = buffer.get8();
    head.nameSize = buffer.get16();
    head.attributes = buffer.get32();
    if (head.headFlags & LargeSizes) {
        head.packSizeHigh = buffer.get32();
        head.unpSizeHigh = buffer.get32();
    } else {
        head.packSizeHigh = 0;
        head.unpSizeHigh = 0;
        // Example: unpSize 0xFFFFFFFF without LargeSizes becomes fullUnpSize 0x7FFFFFFF00000000.
        if (head.unpSize == 0xFFFFFFFFu) {
            // Unknown size: as large as can be.
            head.unpSize = 0;
            head.unpSizeHigh = 0x7FFFFFFF;
        }
    }
    head.fullPackSize = (uint64_t(head.packSizeHigh) << 32) | head.packSize;
    head.fullUnpSize = (uint64_t(head.unpSizeHigh) << 32) | head.unpSize;

    parseName(buffer, head, isFile);

    head.subData.setSize(0);
    if (!isFile) {
        // 32 is the seven common bytes plus the 25 bytes of fixed entry fields read above.
        // Whatever part of headSize the name and salt do not take is sub-block data.
        long extra = long(head.headSize) - long(head.nameSize) - 32;
        if (head.headFlags & HasSalt) extra -= 8;
        if (extra > 0) {
            head.subData.setSize(size_t(extra));
            buffer.getBytes(head.subData.data(), size_t(extra));
        }
    }
    if (head.headFlags & HasSalt)
        buffer.getBytes(head.salt, sizeof head.salt);
    else
        std::memset(head.salt, 0, sizeof head.salt);

    // mtime comes from the DOS time; the other times stay zero unless the extended times supply
    // them.
    unpackDosTime(head.mtime, head.dosTime);
    clearTime(head.ctime);
    clearTime(head.atime);
    clearTime(head.arctime);
    if (head.headFlags & ExtTimesFlag) parseExtTimes(buffer, head);
}

void parseExtTimes(HeaderBuffer& buffer, EntryHead& head) {
    uint32_t word = buffer.get16();
    BrokenTime* records[4] = {&head.mtime, &head.ctime, &head.atime, &head.arctime};
    for (int i = 0; i < 4; i++) {
        // Groups run from the top nibble down, in the order mtime, ctime, atime, arctime, and bit
        // 8 marks a time as present.
        uint32_t group = (word >> ((3 - i) * 4)) & 0x0F;
        if ((group & 8) == 0) continue;
        BrokenTime& t = *records[i];
        // mtime keeps the DOS time read earlier; each of the other times brings its own.
        if (i != 0) unpackDosTime(t, buffer.get32());
        // Bit 4 adds one second to the stored time.
        if (group & 4) t.second++;
        uint32_t count = group & 3;
        uint32_t fraction = 0;
        // The fraction bytes fill the top of a 24-bit fraction: one byte shifts by 16, three bytes
        // by 0, 8 and 16.
        for (uint32_t j = 0; j < count; j++) fraction += uint32_t(buffer.get8()) << (8 * (j + 3 - count));
        t.fraction = int32_t(fraction);
    }
}

void normalizeEntry(EntryHead& head) {
    // Old versions marked folders only with attribute 0x10, so the folder flag bits are set from
    // it.
    if (head.unpVersion < 20 && (head.attributes & 0x10)) head.headFlags |= DirectoryMask;
    // Hosts 6 and up get plain attributes, after the folder flag has been settled.
    if (head.hostOs >= 6) head.attributes = isDirectory(head) ? 0x10 : 0x20;
    // The narrow name is stepped with nextChar rather than byte by byte.
    for (char* p = head.name; *p != 0; p = nextChar(p))
        if (*p == '/') *p = '\\';
    for (WideChar* p = head.wideName; *p != 0; p++)
        if (*p == u'/') *p = u'\\';
}

uint16_t headCheckValue(const HeaderBuffer& buffer, bool parsedOnly) {
    // The CRC is complemented and only its low 16 bits are kept, matching headCrc.
    return static_cast<uint16_t>(~buffer.headCheck(parsedOnly) & 0xFFFF);
}

void writeSignature(uint8_t* out) {
    out[0] = 0x5A;
    out[1] = 0x61;
    out[2] = 0x6D;
    out[3] = 0x21;
    out[4] = 0x1A;
    out[5] = 0x07;
    out[6] = 0x00;
}
