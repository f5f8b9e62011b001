// The headers of a PE (Windows program) image held in memory: where the
// fields are that a resource rewrite changes, the section table and the
// mapping of relative virtual addresses to file offsets. `parse` checks
// every offset and size it takes from the image against the image's length,
// so a damaged or hostile file is refused, never read out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zampack {

struct PeSection {
    char name[9];                // zero-terminated
    size_t headerOffset;         // of its 40-byte entry in the section table
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t characteristics;
};

struct PeDataDirectory {
    uint32_t rva;
    uint32_t size;
};

// Data directory slots used here.
constexpr int kDirectoryResource = 2;
constexpr int kDirectorySecurity = 4;

class PeImage {
public:
    // False (with the reason) when `image` is not a sound PE image.
    bool parse(const std::vector<uint8_t>& image, std::string& error);

    const std::vector<PeSection>& sections() const { return sections_; }
    PeDataDirectory directory(int index) const;
    uint32_t fileAlignment() const { return fileAlignment_; }
    uint32_t sectionAlignment() const { return sectionAlignment_; }

    // File offsets of header fields (within the image parsed).
    size_t checksumOffset() const { return optional_ + 64; }
    size_t sizeOfImageOffset() const { return optional_ + 56; }
    size_t sizeOfInitializedDataOffset() const { return optional_ + 8; }
    // Only for an index below directoryCount().
    size_t directoryOffset(int index) const { return directoryTable_ + size_t(index) * 8; }
    size_t directoryCount() const { return directories_.size(); }

    // Offset in the file of `size` bytes at `rva`; false when they do not
    // lie wholly within the file data of one section.
    bool rvaToOffset(uint32_t rva, uint32_t size, size_t& offset) const;

private:
    size_t optional_ = 0;     // file offset of the optional header
    size_t directoryTable_ = 0;  // file offset of the data directories
    std::vector<PeDataDirectory> directories_;
    uint32_t fileAlignment_ = 0;
    uint32_t sectionAlignment_ = 0;
    std::vector<PeSection> sections_;
};

// The PE checksum of `image`, with the four bytes at `checksumOffset` taken
// as zero: 16-bit sums with the carries folded in, plus the length.
uint32_t peChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

inline uint32_t alignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace zampack
