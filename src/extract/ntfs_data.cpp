/*
 * Applies the sub-blocks that follow a created item: an "ACL" block, when security restoring is
 * on, is checked as a self-relative security descriptor and then applied, and an "STM" block
 * becomes a named stream of the item. buildStreamPath and isDescriptorInside check the stored
 * bytes before they reach the system. Off Windows the stubs report no support, so both restores do
 * nothing.
 */
#include "extract/ntfs_data.h"

#include "extract/sub_block_data.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "common/exit_code.h"
#include "extract/extract_settings.h"
#include "files/file_names.h"
#include "files/find_file.h"
#include "files/path_names.h"
#include "platform/file_system.h"
#include "text/char_conv.h"

void applySubBlock(ExtractSettings& settings, ArchiveReader& archive, const char* path, const WideChar* widePath) {
    const char* subName = archive.subHead.name;
    if (settings.restoreSecurity && std::strcmp(subName, "ACL") == 0) restoreSecurity(archive, path, widePath);
    if (std::strcmp(subName, "STM") == 0) restoreStream(archive, path, widePath);
}

bool buildStreamPath(const WideChar* itemPath, const uint8_t* nameBytes, size_t nameSize, WideChar* out) {
    const size_t kUnits = 1024;
    size_t itemLength = wideLength(itemPath);
    // The stream name is stored as little-endian 16-bit units; an odd last byte is dropped, and a
    // zero unit ends the name early.
    size_t nameUnits = nameSize / 2;
    // ".\" and the terminator must fit as well.
    if (itemLength + nameUnits + 3 > kUnits) return false;
    size_t at = 0;
    // A one-unit item name gets ".\" in front, so item "a" with stream ":s" gives ".\a:s" instead
    // of "a:s", which reads as a drive letter.
    if (itemLength == 1) {
        out[at++] = u'.';
        out[at++] = u'\\';
    }
    for (size_t i = 0; i < itemLength; i++) out[at++] = itemPath[i];
    const size_t streamStart = at;
    for (size_t i = 0; i < nameUnits; i++) {
        WideChar unit = WideChar(nameBytes[2 * i] | (nameBytes[2 * i + 1] << 8));
        if (unit == 0) break;
        out[at++] = unit;
    }
    out[at] = 0;
    // The stream part must begin with a colon; the name after it is stripped like an archived path
    // and written back in place.
    if (out[streamStart] != u':') return false;
    WideChar stripped[1024];
    stripArchivedPath(out + streamStart + 1, stripped);
    wideCopyLimited(out + streamStart + 1, stripped, kUnits - streamStart - 1);
    return true;
}

namespace {

uint32_t read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// A SID: revision, count of sub-authorities, six bytes of authority, then
// four bytes per sub-authority.
bool sidInside(const uint8_t* d, size_t size, uint32_t offset) {
    // Offset 0 means the descriptor has no such part, which is allowed.
    if (offset == 0) return true;
    if (offset > size || size - offset < 8) return false;
    // Byte 1 is the sub-authority count: with 5 of them the SID needs 8 + 20 = 28 bytes from its
    // offset.
    return size - offset >= 8 + 4 * size_t(d[offset + 1]);
}

// An ACL: revision, padding, two bytes of size, which must fit.
bool aclInside(const uint8_t* d, size_t size, uint32_t offset) {
    if (offset == 0) return true;
    if (offset > size || size - offset < 8) return false;
    // The ACL's size field must cover at least its 8-byte header and end inside the data.
    size_t aclSize = d[offset + 2] | (d[offset + 3] << 8);
    return aclSize >= 8 && size - offset >= aclSize;
}

}  // namespace

bool isDescriptorInside(const uint8_t* d, size_t size) {
    const uint16_t kSelfRelative = 0x8000;
    // The 20 bytes hold revision, padding, control word and the offsets of owner, group, system
    // ACL and discretionary ACL, checked below in that order.
    if (d == nullptr || size < 20 || d[0] != 1) return false;
    // Only the self-relative form keeps its parts as offsets into the same bytes, which the checks
    // below rely on.
    if (((d[2] | (d[3] << 8)) & kSelfRelative) == 0) return false;
    return sidInside(d, size, read32(d + 4)) && sidInside(d, size, read32(d + 8)) &&
           aclInside(d, size, read32(d + 12)) && aclInside(d, size, read32(d + 16));
}

void restoreSecurity(ArchiveReader& archive, const char* path, const WideChar* widePath) {
    if (!ntfsDataSupported()) return;
    GrowArray<uint8_t> descriptor;
    if (!readSubData(archive, &descriptor, nullptr)) return;
    // Unreadable sub-data is passed over silently; a descriptor that fails the check or is refused
    // gives a warning.
    if (!isDescriptorInside(descriptor.data(), descriptor.size()) ||
        !ntfsApplySecurity(path, widePath, descriptor.data(), descriptor.size()))
        setExitCode(ExitWarning);
}

void restoreStream(ArchiveReader& archive, const char* path, const WideChar* widePath) {
    if (!ntfsDataSupported()) return;
    WideChar item[1024];
    if (widePath != nullptr && widePath[0] != 0)
        wideCopyLimited(item, widePath, 1024);
    else if (!ansiToWide(path, item, 1024))
        return;
    WideChar streamPath[1024];
    const GrowArray<uint8_t>& nameBytes = archive.subHead.subData;
    if (!buildStreamPath(item, nameBytes.data(), nameBytes.size(), streamPath)) {
        setExitCode(ExitCrc);
        return;
    }
    char narrowStream[1024];
    // A failed conversion leaves the narrow name empty; the wide path is still given for creation.
    if (!wideToAnsi(streamPath, narrowStream, sizeof narrowStream)) narrowStream[0] = 0;
    // A file system without streams (FAT; Wine's folders) would create a
    // file named "item:stream" instead: the stream cannot be created.
    if (!ntfsStreamsSupported(item)) {
        setExitCode(ExitCreate);
        reportCreateError(narrowStream);
        return;
    }

    // Writing a stream changes the item's times; they are given back.
    FindData found;
    const bool existed = FindFile::fastFind(path, item, found);
    // The read-only flag is lifted for the write and given back at the end with the other
    // attributes.
    if (existed && (found.attributes & kAttrReadOnly)) setFileAttributes(path, item, found.attributes & ~kAttrReadOnly);
    DiskFile stream;
    if (stream.createOrReport(narrowStream, streamPath)) {
        readSubData(archive, nullptr, &stream);
        stream.close();
    }
    if (existed) {
        DiskFile itemFile;
        if (itemFile.open(path, item, true, true)) {
            platformSetFileTimes(itemFile.handle, &found.rawCreation, &found.rawLastAccess, &found.rawLastWrite);
            itemFile.close();
        }
        // Attributes come back last, after the times were written through an open handle, so a
        // restored read-only flag does not stand in the way of that open.
        setFileAttributes(path, item, found.attributes);
    }
}

#ifndef _WIN32
// Other systems keep neither NTFS security data nor streams.
bool ntfsDataSupported() { return false; }
bool ntfsApplySecurity(const char*, const WideChar*, const uint8_t*, size_t) { return false; }
bool ntfsStreamsSupported(const WideChar*) { return false; }
#endif
