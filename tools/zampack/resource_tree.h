// The resource tree of a PE image as plain data: directories of entries
// keyed by number or by name, three levels deep (type, name, language), with
// the bytes of each resource copied out. `parseResourceTree` reads it from a
// section's bytes, checking every offset, and refuses loops, trees deeper
// than three levels and trees too large for a module; `buildResourceTree`
// lays it out again as a section placed at a given address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pe_image.h"

namespace zampack {

// Resource types used here.
constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;

struct ResourceNode {
    // The key: a number, or a name (UTF-16) when `named`.
    bool named = false;
    uint16_t id = 0;
    std::u16string name;
    // A directory holds entries; a leaf holds data.
    bool isLeaf = false;
    std::vector<ResourceNode> entries;
    uint32_t characteristics = 0, timeStamp = 0;
    uint16_t majorVersion = 0, minorVersion = 0;
    std::vector<uint8_t> data;
    uint32_t codePage = 0;

    // The entry with this number, or null.
    ResourceNode* find(uint16_t number);
    // The entry with this number, added (as a directory) when missing.
    ResourceNode& findOrAdd(uint16_t number);
};

// Reads the tree whose root directory is at `rootRva` in `image`. The data of
// the leaves may lie anywhere in the image's sections.
bool parseResourceTree(const std::vector<uint8_t>& image, const PeImage& pe, uint32_t rootRva, ResourceNode& root,
                       std::string& error);

// The bytes of a resource section holding `root`, to be placed at
// `sectionRva` (the leaves' data addresses count from there).
std::vector<uint8_t> buildResourceTree(const ResourceNode& root, uint32_t sectionRva);

}  // namespace zampack
