/*
 * Reads and checks the headers of a PE image held in memory, then answers questions about it:
 * where header fields lie in the file, what each data directory holds, where each section's raw
 * data is, and which file offset an RVA maps to. parse must succeed before the accessors are used;
 * it records the optional header offset, the directory table, the alignments and the sections in
 * that order, and a failing call can leave some of them already set. peChecksum is separate and
 * works on any byte vector.
 */
#include "pe_image.h"

#include <cstring>

#include "platform/byte_order.h"

namespace zampack {

namespace {

constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionEntrySize = 40;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint16_t kMaxSections = 96;

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

bool PeImage::parse(const std::vector<uint8_t>& image, std::string& error) {
    const uint8_t* p = image.data();
    const size_t size = image.size();
    sections_.clear();
    // Sixty-four bytes are needed because the PE header offset is read as four bytes at 0x3C.
    if (size < 64 || p[0] != 'M' || p[1] != 'Z') {
        error = "not a Windows program (no MZ header)";
        return false;
    }
    const uint32_t peOffset = loadLe32(p + 0x3C);
    // peOffset is compared with size first so that size - peOffset cannot wrap; the PE header must
    // also start on a 4-byte boundary.
    if (peOffset > size || size - peOffset < 4 + kCoffHeaderSize || peOffset % 4 != 0 ||
        std::memcmp(p + peOffset, "PE\0\0", 4) != 0) {
        error = "not a PE image (no PE header)";
        return false;
    }
    const uint8_t* coff = p + peOffset + 4;
    const uint16_t sectionCount = loadLe16(coff + 2);
    const uint16_t optionalSize = loadLe16(coff + 16);
    optional_ = peOffset + 4 + kCoffHeaderSize;
    // Safe to subtract because the check above leaves at least 24 bytes after peOffset; two bytes
    // are the least that holds the magic.
    if (size - optional_ < optionalSize || optionalSize < 2) {
        error = "damaged PE image (optional header cut short)";
        return false;
    }
    const uint16_t magic = loadLe16(p + optional_);
    // The data directories start at 96 in PE32 and at 112 in PE32+, and their count is the four
    // bytes just before them.
    const size_t directoryStart = magic == kMagicPe32 ? 96 : magic == kMagicPe32Plus ? 112 : 0;
    if (directoryStart == 0) {
        error = "not a PE image of a known kind (optional header magic)";
        return false;
    }
    // With at least 96 bytes, the alignment, SizeOfHeaders and directory count reads at offsets 32
    // to 108 all lie inside the optional header.
    if (optionalSize < directoryStart) {
        error = "damaged PE image (optional header too short)";
        return false;
    }
    sectionAlignment_ = loadLe32(p + optional_ + 32);
    fileAlignment_ = loadLe32(p + optional_ + 36);
    const uint32_t sizeOfHeaders = loadLe32(p + optional_ + 60);
    const uint32_t directoryCount = loadLe32(p + optional_ + directoryStart - 4);
    directoryTable_ = optional_ + directoryStart;
    // The count must fit in the optional header: for a PE32 header of 224 bytes, (224 - 96) / 8
    // allows 16 directories.
    if (directoryCount > (optionalSize - directoryStart) / 8) {
        error = "damaged PE image (more data directories than the header holds)";
        return false;
    }
    directories_.clear();
    for (uint32_t i = 0; i < directoryCount; i++)
        directories_.push_back(PeDataDirectory{loadLe32(p + directoryTable_ + i * 8), loadLe32(p + directoryTable_ + i * 8 + 4)});
    // The file alignment must be a power of two from 512 to 64 KiB, and the section alignment a
    // power of two no smaller than it.
    if (!isPowerOfTwo(fileAlignment_) || fileAlignment_ < 512 || fileAlignment_ > 0x10000 ||
        !isPowerOfTwo(sectionAlignment_) || sectionAlignment_ < fileAlignment_) {
        error = "damaged PE image (alignment)";
        return false;
    }
    if (sectionCount == 0 || sectionCount > kMaxSections) {
        error = "damaged PE image (number of sections)";
        return false;
    }
    const size_t table = optional_ + optionalSize;
    const size_t tableEnd = table + sectionCount * kSectionEntrySize;
    // The section table must end within the file and within SizeOfHeaders; at most 96 entries of
    // 40 bytes cannot overflow.
    if (tableEnd > size || tableEnd > sizeOfHeaders || sizeOfHeaders > size) {
        error = "damaged PE image (section table)";
        return false;
    }
    for (uint16_t i = 0; i < sectionCount; i++) {
        const uint8_t* e = p + table + i * kSectionEntrySize;
        PeSection s;
        std::memcpy(s.name, e, 8);
        s.name[8] = 0;
        s.headerOffset = table + i * kSectionEntrySize;
        s.virtualSize = loadLe32(e + 8);
        s.virtualAddress = loadLe32(e + 12);
        s.rawSize = loadLe32(e + 16);
        s.rawOffset = loadLe32(e + 20);
        s.characteristics = loadLe32(e + 36);
        // Sections with raw data must lie in the file after the headers; those with no raw data
        // are not checked here.
        if (s.rawSize != 0 && (s.rawOffset > size || size - s.rawOffset < s.rawSize || s.rawOffset < sizeOfHeaders)) {
            error = "damaged PE image (section " + std::to_string(i + 1) + " lies outside the file)";
            return false;
        }
        // Each section must start at or after the previous one's end rounded up to the section
        // alignment: with the previous one at 0x1000, size 0x234 and alignment 0x1000, the next
        // must start at 0x2000 or later.
        if (i > 0) {
            const PeSection& before = sections_.back();
            const uint64_t beforeEnd =
                uint64_t(before.virtualAddress) + alignUp(before.virtualSize ? before.virtualSize : before.rawSize,
                                                          sectionAlignment_);
            if (s.virtualAddress < beforeEnd) {
                error = "damaged PE image (sections out of order or overlapping)";
                return false;
            }
        }
        sections_.push_back(s);
    }
    return true;
}

PeDataDirectory PeImage::directory(int index) const {
    // An index outside the table gives an empty directory, like an unused slot.
    if (index < 0 || size_t(index) >= directories_.size()) return PeDataDirectory{0, 0};
    return directories_[size_t(index)];
}

// Only the raw part of a section counts, so an RVA in the virtual tail beyond rawSize finds no
// offset.
bool PeImage::rvaToOffset(uint32_t rva, uint32_t size, size_t& offset) const {
    for (const PeSection& s : sections_) {
        if (rva < s.virtualAddress) continue;
        const uint32_t within = rva - s.virtualAddress;
        if (within >= s.rawSize || s.rawSize - within < size) continue;
        offset = size_t(s.rawOffset) + within;
        return true;
    }
    return false;
}

// Adds the image as little-endian 16-bit words, folding the carry after each so the sum stays
// below 2^17; an odd final byte counts as a word by itself.
uint32_t peChecksum(const std::vector<uint8_t>& image, size_t checksumOffset) {
    uint64_t sum = 0;
    const size_t n = image.size();
    for (size_t i = 0; i < n; i += 2) {
        uint32_t word = image[i];
        if (i + 1 < n) word |= uint32_t(image[i + 1]) << 8;
        // Zeroes the two words of the checksum field; this relies on an even offset, which
        // checksumOffset gives because peOffset is a multiple of 4.
        if (i >= checksumOffset && i < checksumOffset + 4) word = 0;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum) + uint32_t(n);
}

}  // namespace zampack
