/*
 * Converts between the resource directory of a PE image and a ResourceNode tree. A Parser walks
 * the tables recursively from the root. It turns root-relative offsets into file offsets through
 * PeImage and copies names and leaf bytes out. It stops at the first bad offset, loop, excess
 * depth or excess size, keeping one message. buildResourceTree walks the tree breadth-first and
 * sorts each directory's entries. It then works out where every table, name, data entry and data
 * block goes, and writes them all into one zero-filled buffer.
 */
#include "resource_tree.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/byte_order.h"

namespace zampack {

namespace {

// In an entry's key the high bit marks a name offset; in its target it marks a subdirectory
// offset, and with the bit clear the target is a data entry.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
// Directories sit at depths 0, 1 and 2 (type, name, language); data entries hang only from a
// depth-2 directory.
constexpr int kMaxDepth = 3;
// A module is at most half a megabyte: no sound tree comes near these.
constexpr size_t kMaxNodes = 8192;
// Caps the sum of all leaf sizes across the tree at 8 MiB, counted as leaves are read.
constexpr size_t kMaxTotalData = 8u << 20;

struct Parser {
    Parser(const std::vector<uint8_t>& imageBytes, const PeImage& peImage, uint32_t root)
        : image(imageBytes), pe(peImage), rootRva(root) {}

    const std::vector<uint8_t>& image;
    const PeImage& pe;
    uint32_t rootRva;
    // Entries read so far across the whole tree, checked against kMaxNodes.
    size_t nodes = 0;
    size_t dataBytes = 0;
    std::set<uint32_t> openDirectories;  // the path from the root: a loop back is refused
    std::string error;

    // Keeps only the first reason, so the message names where parsing first went wrong; returns
    // false so callers can return its result directly.
    bool fail(const std::string& why) {
        if (error.empty()) error = "damaged resource section (" + why + ")";
        return false;
    }

    // `size` bytes at `offset` from the root, as a file offset.
    bool at(uint32_t offset, uint32_t size, size_t& fileOffset) {
        // Refuses an offset whose sum with rootRva would wrap past 32 bits, before rvaToOffset
        // sees it.
        if (offset > 0xFFFFFFFFu - rootRva) return false;
        return pe.rvaToOffset(rootRva + offset, size, fileOffset);
    }

    // A name is a 16-bit count of UTF-16 units followed by the units; the count is read first so
    // the second range check can cover the whole string.
    bool readName(uint32_t offset, std::u16string& name) {
        size_t f;
        if (!at(offset, 2, f)) return fail("entry name outside the image");
        const uint16_t length = loadLe16(&image[f]);
        size_t chars;
        if (!at(offset, 2 + uint32_t(length) * 2, chars)) return fail("entry name outside the image");
        name.clear();
        for (uint16_t i = 0; i < length; i++) name.push_back(char16_t(loadLe16(&image[chars + 2 + i * 2u])));
        return true;
    }

    // A data entry is 16 bytes: RVA, size, code page and a fourth word not read here. Its RVA is
    // absolute, not root-relative, so it goes to rvaToOffset directly and the bytes may lie in any
    // section.
    bool readLeaf(uint32_t offset, ResourceNode& node) {
        size_t f;
        if (!at(offset, 16, f)) return fail("data entry outside the image");
        const uint32_t rva = loadLe32(&image[f]);
        const uint32_t size = loadLe32(&image[f + 4]);
        node.codePage = loadLe32(&image[f + 8]);
        size_t dataOffset;
        if (!pe.rvaToOffset(rva, size, dataOffset)) return fail("resource data outside the image");
        dataBytes += size;
        if (dataBytes > kMaxTotalData) return fail("more resource data than a module holds");
        node.isLeaf = true;
        node.data.assign(image.begin() + long(dataOffset), image.begin() + long(dataOffset + size));
        return true;
    }

    // depth is 0 for the root. An offset stays in openDirectories only while its own subtree is
    // read, so only a directory that reappears on its own path fails; two entries sharing one
    // subdirectory each get their own copy of it.
    bool readDirectory(uint32_t offset, int depth, ResourceNode& node) {
        if (depth >= kMaxDepth) return fail("more than three levels");
        if (!openDirectories.insert(offset).second) return fail("a directory contains itself");
        size_t f;
        if (!at(offset, 16, f)) return fail("directory outside the image");
        node.characteristics = loadLe32(&image[f]);
        node.timeStamp = loadLe32(&image[f + 4]);
        node.majorVersion = loadLe16(&image[f + 8]);
        node.minorVersion = loadLe16(&image[f + 10]);
        // Named and numbered counts together are at most 131070, so count * 8 stays within 32
        // bits.
        const uint32_t count = uint32_t(loadLe16(&image[f + 12])) + loadLe16(&image[f + 14]);
        size_t entries;
        if (!at(offset + 16, count * 8, entries)) return fail("directory entries outside the image");
        for (uint32_t i = 0; i < count; i++) {
            // Every entry counts, including those inside a shared subdirectory read more than
            // once.
            if (++nodes > kMaxNodes) return fail("too many entries");
            const uint32_t key = loadLe32(&image[entries + i * 8]);
            const uint32_t target = loadLe32(&image[entries + i * 8 + 4]);
            ResourceNode child;
            if (key & kSubdirectoryBit) {
                child.named = true;
                if (!readName(key & ~kSubdirectoryBit, child.name)) return false;
            } else {
                if (key > 0xFFFF) return fail("entry number above 65535");
                child.id = uint16_t(key);
            }
            if (target & kSubdirectoryBit) {
                if (!readDirectory(target & ~kSubdirectoryBit, depth + 1, child)) return false;
            } else {
                // A data entry is accepted only as a child of a depth-2 directory.
                if (depth + 1 != kMaxDepth) return fail("data above the language level");
                if (!readLeaf(target, child)) return false;
            }
            node.entries.push_back(std::move(child));
        }
        openDirectories.erase(offset);
        return true;
    }
};

bool keyBefore(const ResourceNode& a, const ResourceNode& b) {
    // Named entries first, ordered by their UTF-16 units; then numbers.
    if (a.named != b.named) return a.named;
    return a.named ? a.name < b.name : a.id < b.id;
}

// Rounds v up to a multiple of a: align(13, 4) is 16, align(16, 4) stays 16.
size_t align(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Every directory of the tree in breadth-first order, each with its entries sorted.
struct Layout {
    std::vector<const ResourceNode*> directories;
    // Parallel to directories: item i lists directory i's entries in keyBefore order.
    std::vector<std::vector<const ResourceNode*>> sortedEntries;
    // Leaves and named entries in the order the walk meets them; a node's index here is its
    // data-entry slot or name slot.
    std::vector<const ResourceNode*> leaves;
    std::vector<const ResourceNode*> namedEntries;
};

}  // namespace

// Only numbered entries match; a named entry is skipped whatever its id field holds.
ResourceNode* ResourceNode::find(uint16_t number) {
    for (ResourceNode& e : entries)
        if (!e.named && e.id == number) return &e;
    return nullptr;
}

// Returns a reference into entries, which a later push_back on the same vector can move; take it
// again after adding a sibling.
ResourceNode& ResourceNode::findOrAdd(uint16_t number) {
    if (ResourceNode* found = find(number)) return *found;
    ResourceNode node;
    node.id = number;
    entries.push_back(node);
    return entries.back();
}

// The root directory sits at offset 0 from rootRva. On failure root may keep the entries read
// before the error, and error gets the first reason.
bool parseResourceTree(const std::vector<uint8_t>& image, const PeImage& pe, uint32_t rootRva, ResourceNode& root,
                       std::string& error) {
    Parser parser(image, pe, rootRva);
    root = ResourceNode();
    if (!parser.readDirectory(0, 0, root)) {
        error = parser.error;
        return false;
    }
    return true;
}

// Entries come out sorted, so their order can differ from what parseResourceTree found. Example:
// root, type 3, name "AB", language 1033, 5 bytes of data. The three 24-byte directories go at 0,
// 24 and 48, and the 6-byte name at 72. Rounding 78 up to 4 puts the data entries at 80, the data
// follows at 96, and the buffer is 104 bytes.
std::vector<uint8_t> buildResourceTree(const ResourceNode& root, uint32_t sectionRva) {
    Layout layout;
    layout.directories.push_back(&root);
    // directories grows inside this loop, so the index walk reaches every subdirectory, level
    // after level.
    for (size_t i = 0; i < layout.directories.size(); i++) {
        std::vector<const ResourceNode*> sorted;
        for (const ResourceNode& e : layout.directories[i]->entries) sorted.push_back(&e);
        // stable_sort keeps entries with equal keys in their stored order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ResourceNode* a, const ResourceNode* b) { return keyBefore(*a, *b); });
        for (const ResourceNode* e : sorted) {
            if (e->named) layout.namedEntries.push_back(e);
            if (e->isLeaf)
                layout.leaves.push_back(e);
            else
                layout.directories.push_back(e);
        }
        layout.sortedEntries.push_back(sorted);
    }

    // Directories, then the names, then the data entries, then the data.
    std::vector<size_t> directoryAt;
    // Offsets here count from the section start; only the data addresses written later add
    // sectionRva.
    size_t size = 0;
    for (const auto& entries : layout.sortedEntries) {
        directoryAt.push_back(size);
        size += 16 + 8 * entries.size();
    }
    std::vector<size_t> nameAt;
    for (const ResourceNode* e : layout.namedEntries) {
        nameAt.push_back(size);
        size += 2 + 2 * e->name.size();
    }
    // Names are packed with no padding between them; the data-entry table starts on a 4-byte
    // boundary and each data block on an 8-byte one.
    size = align(size, 4);
    const size_t dataEntriesAt = size;
    size += 16 * layout.leaves.size();
    std::vector<size_t> dataAt;
    for (const ResourceNode* leaf : layout.leaves) {
        size = align(size, 8);
        dataAt.push_back(size);
        size += leaf->data.size();
    }
    // Zero-filled, so padding and the data entries' unwritten fourth word stay zero.
    std::vector<uint8_t> out(align(size, 8), 0);

    // A node's position in a layout list gives its slot in that region.
    auto indexOf = [](const std::vector<const ResourceNode*>& list, const ResourceNode* node) {
        return size_t(std::find(list.begin(), list.end(), node) - list.begin());
    };
    for (size_t d = 0; d < layout.directories.size(); d++) {
        const ResourceNode& dir = *layout.directories[d];
        const auto& entries = layout.sortedEntries[d];
        const size_t at = directoryAt[d];
        storeLe32(&out[at], dir.characteristics);
        storeLe32(&out[at + 4], dir.timeStamp);
        storeLe16(&out[at + 8], dir.majorVersion);
        storeLe16(&out[at + 10], dir.minorVersion);
        // The header gives the named count first and the numbered count second, matching the sort
        // that puts named entries first.
        size_t named = 0;
        for (const ResourceNode* e : entries) named += e->named ? 1 : 0;
        storeLe16(&out[at + 12], uint32_t(named));
        storeLe16(&out[at + 14], uint32_t(entries.size() - named));
        for (size_t i = 0; i < entries.size(); i++) {
            const ResourceNode* e = entries[i];
            const size_t entryAt = at + 16 + 8 * i;
            if (e->named)
                storeLe32(&out[entryAt], kSubdirectoryBit | uint32_t(nameAt[indexOf(layout.namedEntries, e)]));
            else
                storeLe32(&out[entryAt], e->id);
            if (e->isLeaf)
                storeLe32(&out[entryAt + 4], uint32_t(dataEntriesAt + 16 * indexOf(layout.leaves, e)));
            else
                storeLe32(&out[entryAt + 4], kSubdirectoryBit | uint32_t(directoryAt[indexOf(layout.directories, e)]));
        }
    }
    for (size_t n = 0; n < layout.namedEntries.size(); n++) {
        const std::u16string& name = layout.namedEntries[n]->name;
        storeLe16(&out[nameAt[n]], uint32_t(name.size()));
        for (size_t i = 0; i < name.size(); i++) storeLe16(&out[nameAt[n] + 2 + 2 * i], name[i]);
    }
    for (size_t l = 0; l < layout.leaves.size(); l++) {
        const ResourceNode& leaf = *layout.leaves[l];
        const size_t entryAt = dataEntriesAt + 16 * l;
        // The only RVA written; every other offset in the section is relative to its start.
        storeLe32(&out[entryAt], sectionRva + uint32_t(dataAt[l]));
        storeLe32(&out[entryAt + 4], uint32_t(leaf.data.size()));
        storeLe32(&out[entryAt + 8], leaf.codePage);
        if (!leaf.data.empty()) std::memcpy(&out[dataAt[l]], leaf.data.data(), leaf.data.size());
    }
    return out;
}

}  // namespace zampack
