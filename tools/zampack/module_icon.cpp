/*
 * Replaces icon group 100 of a PE module with the images of an icon file. replaceModuleIcon parses
 * the image and lets findResourceSection accept or refuse its layout. It then reads the resource
 * tree, swaps the group through removeModuleIcon and addIcon, and lays out a new file: the bytes
 * up to the resource directory, the rebuilt tree padded to the file alignment, and the following
 * sections copied after it with new addresses. Headers are changed only in the new copy, which
 * replaces `module` at the very end, so each failure leaves the input as it was.
 */
#include "module_icon.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "icon_file.h"
#include "platform/byte_order.h"
#include "pe_image.h"
#include "resource_tree.h"
#include "system_error.h"

namespace zampack {

namespace {

constexpr uint16_t kDefaultLanguage = 0x409;
constexpr uint32_t kInitializedData = 0x40;

constexpr int kDirectoryBaseRelocation = 5;

// The section that holds the resource directory. Only sections that hold
// nothing but the base relocations (which nothing addresses but their data
// directory) may follow it, since they are moved when the resources grow;
// nothing may follow the last section in the file.
bool findResourceSection(const std::vector<uint8_t>& module, const PeImage& pe, size_t& index, std::string& error) {
    // Both directory indexes are checked against directoryCount first, since a header may declare
    // fewer entries.
    if (pe.directoryCount() <= size_t(kDirectoryResource) || pe.directory(kDirectoryResource).rva == 0) {
        error = "the module has no resources";
        return false;
    }
    if (pe.directoryCount() > size_t(kDirectorySecurity) && pe.directory(kDirectorySecurity).rva != 0) {
        error = "the module is signed already; use the unsigned module (sign the installer with --sign)";
        return false;
    }
    const std::vector<PeSection>& sections = pe.sections();
    const uint32_t rva = pe.directory(kDirectoryResource).rva;
    index = sections.size();
    // A section holds the directory when the directory's RVA falls within the section's raw size;
    // if sections overlap, the last match wins.
    for (size_t i = 0; i < sections.size(); i++)
        if (rva >= sections[i].virtualAddress && rva - sections[i].virtualAddress < sections[i].rawSize) index = i;
    if (index == sections.size()) {
        error = "damaged PE image (the resource directory lies in no section)";
        return false;
    }
    const PeDataDirectory relocations = pe.directory(kDirectoryBaseRelocation);
    uint64_t fileEnd = 0;
    for (size_t i = 0; i < sections.size(); i++) {
        const PeSection& s = sections[i];
        // Each section after the resource one must start at the base relocation directory's RVA
        // and hold all of its data.
        if (i > index && !(relocations.rva == s.virtualAddress && relocations.size <= s.rawSize && s.rawSize != 0)) {
            error = "section " + std::string(s.name) + " follows the resources and cannot be moved";
            return false;
        }
        if (i > index && s.rawOffset < fileEnd) {
            error = "the module's sections after the resources are not in file order";
            return false;
        }
        // fileEnd is the furthest raw byte seen so far; sections with no raw data do not count.
        if (s.rawSize != 0 && uint64_t(s.rawOffset) + s.rawSize > fileEnd) fileEnd = uint64_t(s.rawOffset) + s.rawSize;
        // At the resource section, its own end must be that furthest byte, so no earlier section
        // lies beyond it in the file.
        if (i == index && fileEnd != uint64_t(s.rawOffset) + s.rawSize) {
            error = "the module's resource section is not placed after the sections before it";
            return false;
        }
    }
    // Trailing bytes are refused because the rebuilt file is made of the sections alone.
    if (fileEnd != module.size()) {
        error = "the module has " + std::to_string(module.size() - fileEnd) +
                " bytes after its last section (an attached archive, a signature or debug data)";
        return false;
    }
    return true;
}

// The language of the first entry under group 100, or US English.
uint16_t groupLanguage(ResourceNode& root) {
    ResourceNode* groups = root.find(kResourceGroupIcon);
    ResourceNode* group = groups != nullptr ? groups->find(kModuleIconGroup) : nullptr;
    if (group != nullptr)
        for (const ResourceNode& language : group->entries)
            if (!language.named && language.isLeaf) return language.id;
    return kDefaultLanguage;
}

// Removes group 100 and the icon images only it uses.
void removeModuleIcon(ResourceNode& root) {
    ResourceNode* groups = root.find(kResourceGroupIcon);
    if (groups == nullptr) return;
    // Image ids are gathered from every group, ours from group 100 and others from the rest, so an
    // image that another group shares is kept.
    std::vector<uint16_t> ours, others;
    for (ResourceNode& group : groups->entries) {
        for (const ResourceNode& language : group.entries) {
            const std::vector<uint8_t>& d = language.data;
            // Group data is a 6-byte header whose bytes 4 and 5 give the count, then 14-byte
            // entries whose last two bytes are the image id; the loop stops at the end of the data
            // even when the count claims more.
            if (!language.isLeaf || d.size() < 6) continue;
            const size_t count = loadLe16(&d[4]);
            for (size_t i = 0; i < count && 6 + i * 14 + 14 <= d.size(); i++) {
                const size_t at = 6 + i * 14 + 12;
                const uint16_t id = uint16_t(loadLe16(&d[at]));
                (!group.named && group.id == kModuleIconGroup ? ours : others).push_back(id);
            }
        }
    }
    auto& entries = groups->entries;
    // Erasing without advancing i keeps the entry that moves into place i from being skipped.
    for (size_t i = 0; i < entries.size();)
        if (!entries[i].named && entries[i].id == kModuleIconGroup)
            entries.erase(entries.begin() + long(i));
        else
            i++;
    ResourceNode* icons = root.find(kResourceIcon);
    if (icons == nullptr) return;
    auto& images = icons->entries;
    for (size_t i = 0; i < images.size();) {
        const ResourceNode& image = images[i];
        const bool onlyOurs = !image.named && std::find(ours.begin(), ours.end(), image.id) != ours.end() &&
                              std::find(others.begin(), others.end(), image.id) == others.end();
        if (onlyOurs)
            images.erase(images.begin() + long(i));
        else
            i++;
    }
}

// Returns the first id from `from` upward that no icon uses; the counter wraps to 0 after 65535,
// and 0 means none is free.
uint16_t unusedIconId(ResourceNode& icons, uint16_t from) {
    for (uint16_t id = from; id != 0; id++)
        if (icons.find(id) == nullptr) return id;
    return 0;
}

ResourceNode leaf(uint16_t language, std::vector<uint8_t> data) {
    ResourceNode node;
    node.id = language;
    node.isLeaf = true;
    node.data = std::move(data);
    return node;
}

bool addIcon(ResourceNode& root, const std::vector<IconImage>& images, uint16_t language, std::string& error) {
    ResourceNode& icons = root.findOrAdd(kResourceIcon);
    // Group data in the layout removeModuleIcon reads: a zero word, the word 1, the count, then
    // one 14-byte entry per image.
    std::vector<uint8_t> group(6 + 14 * images.size(), 0);
    storeLe16(&group[2], 1);
    storeLe16(&group[4], uint32_t(images.size()));
    uint16_t id = 1;
    for (size_t i = 0; i < images.size(); i++) {
        const IconImage& image = images[i];
        // The search starts again from the last id taken, which is now in use, so it finds the
        // next free one; with ids 1 and 2 already taken, three images get 3, 4 and 5.
        id = unusedIconId(icons, id);
        if (id == 0) {
            // Images added before this point stay in root, but root is discarded and the module
            // bytes are untouched.
            error = "the module has no free icon numbers left";
            return false;
        }
        ResourceNode entry;
        entry.id = id;
        entry.entries.push_back(leaf(language, image.data));
        icons.entries.push_back(std::move(entry));
        const size_t at = 6 + 14 * i;
        group[at] = image.width;
        group[at + 1] = image.height;
        group[at + 2] = image.colorCount;
        storeLe16(&group[at + 4], image.planes);
        storeLe16(&group[at + 6], image.bitCount);
        storeLe32(&group[at + 8], uint32_t(image.data.size()));
        storeLe16(&group[at + 12], id);
    }
    ResourceNode& groupEntry = root.findOrAdd(kResourceGroupIcon).findOrAdd(kModuleIconGroup);
    groupEntry.entries.push_back(leaf(language, std::move(group)));
    return true;
}

}  // namespace

bool prepareModule(std::vector<uint8_t>& module, const std::string& modulePath, const std::string& iconPath,
                   std::string& error) {
    PeImage pe;
    std::string why;
    if (!pe.parse(module, why)) {
        error = "module " + modulePath + ": " + why;
        return false;
    }
    // Without an icon only the PE check runs, and module stays as read.
    if (iconPath.empty()) return true;
    std::vector<uint8_t> icon;
    if (!readIconFile(iconPath, icon, error)) return false;
    std::vector<IconImage> images;
    if (!parseIconFile(icon, images, why)) {
        error = "icon " + iconPath + ": " + why;
        return false;
    }
    if (!replaceModuleIcon(module, images, why)) {
        error = "module " + modulePath + ": " + why;
        return false;
    }
    return true;
}

bool replaceModuleIcon(std::vector<uint8_t>& module, const std::vector<IconImage>& images, std::string& error) {
    PeImage pe;
    size_t index;
    if (!pe.parse(module, error) || !findResourceSection(module, pe, index, error)) return false;
    // A copy, because its header offset and old raw size are still needed after out is built.
    const PeSection section = pe.sections()[index];
    const uint32_t rootRva = pe.directory(kDirectoryResource).rva;
    ResourceNode root;
    if (!parseResourceTree(module, pe, rootRva, root, error)) return false;

    // Read before removeModuleIcon deletes the group the language comes from.
    const uint16_t language = groupLanguage(root);
    removeModuleIcon(root);
    if (!addIcon(root, images, language, error)) return false;

    // The section keeps what lies before the resource directory; the tree
    // takes the rest. The sections after it (the base relocations) follow
    // in the file and move up in memory when the resources no longer fit
    // below them.
    const uint32_t prefix = rootRva - section.virtualAddress;
    const std::vector<uint8_t> tree = buildResourceTree(root, rootRva);
    if (tree.size() > 0x1000000u) {
        error = "the resources would grow beyond what a module holds";
        return false;
    }
    // Example: a directory 0x40 bytes into the section and a tree of 0x2345 bytes with file
    // alignment 0x200 give virtualSize 0x2385 and rawSize 0x2400.
    const uint32_t virtualSize = prefix + uint32_t(tree.size());
    const uint32_t rawSize = alignUp(virtualSize, pe.fileAlignment());
    // Everything before the resource directory, headers and earlier sections included, is kept
    // byte for byte; the tree was built for rootRva, so the addresses inside it match that place.
    std::vector<uint8_t> out(module.begin(), module.begin() + long(section.rawOffset + prefix));
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(size_t(section.rawOffset) + rawSize, 0);
    // In the section header, offset 8 holds the virtual size and offset 16 the raw size; the
    // resource data directory's size follows.
    storeLe32(&out[section.headerOffset + 8], virtualSize);
    storeLe32(&out[section.headerOffset + 16], rawSize);
    storeLe32(&out[pe.directoryOffset(kDirectoryResource) + 4], uint32_t(tree.size()));
    // Only a section flagged as initialized data changes SizeOfInitializedData, by the change in
    // its raw size.
    int64_t initializedChange = (section.characteristics & kInitializedData) ? int64_t(rawSize) - section.rawSize : 0;

    uint64_t memoryEnd = uint64_t(section.virtualAddress) + virtualSize;
    const std::vector<PeSection>& sections = pe.sections();
    for (size_t i = index + 1; i < sections.size(); i++) {
        const PeSection& s = sections[i];
        // below is the end of the section before, rounded up to the section alignment, and a
        // section already at or above it keeps its address. Example: resources at 0x5000 with
        // virtualSize 0x1234 and alignment 0x1000 give 0x7000, so relocations at 0x6000 move to
        // 0x7000.
        const uint64_t below = (memoryEnd + pe.sectionAlignment() - 1) / pe.sectionAlignment() * pe.sectionAlignment();
        const uint32_t address = s.virtualAddress >= below ? s.virtualAddress : uint32_t(below);
        if (below > 0x7FFFFFFFu) {
            error = "the module's sections would not fit its address space";
            return false;
        }
        storeLe32(&out[s.headerOffset + 12], address);
        // The raw offset becomes the current end of out, and the data is copied from the original
        // module.
        storeLe32(&out[s.headerOffset + 20], uint32_t(out.size()));
        out.insert(out.end(), module.begin() + long(s.rawOffset), module.begin() + long(s.rawOffset + s.rawSize));
        // The relocation directory follows its section, whose address findResourceSection required
        // to equal the directory's RVA.
        storeLe32(&out[pe.directoryOffset(kDirectoryBaseRelocation)], address);
        // A section with no virtual size is measured by its raw size.
        memoryEnd = address + (s.virtualSize != 0 ? s.virtualSize : s.rawSize);
    }
    const uint64_t imageSize =
        (memoryEnd + pe.sectionAlignment() - 1) / pe.sectionAlignment() * pe.sectionAlignment();
    if (imageSize > 0x7FFFFFFFu) {
        error = "the module's sections would not fit its address space";
        return false;
    }
    storeLe32(&out[pe.sizeOfImageOffset()], uint32_t(imageSize));
    if (initializedChange != 0) {
        const size_t at = pe.sizeOfInitializedDataOffset();
        const uint32_t before = loadLe32(&out[at]);
        const int64_t after = int64_t(before) + initializedChange;
        // A negative result is stored as 0.
        storeLe32(&out[at], after < 0 ? 0 : uint32_t(after));
    }
    // Computed last, over the finished file, after every other header field has its final value.
    storeLe32(&out[pe.checksumOffset()], peChecksum(out, pe.checksumOffset()));
    module.swap(out);
    return true;
}

bool readIconFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = systemError("cannot open icon", path);
        return false;
    }
    struct stat st;
    // Only regular files are read, so a directory or device is refused before its size is used.
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(in);
        error = "icon " + path + " is not a regular file";
        return false;
    }
    if (uint64_t(st.st_size) > kMaxIconFileSize) {
        std::fclose(in);
        error = "icon " + path + ": too large for an icon (" + std::to_string(st.st_size) + " bytes; at most " +
                std::to_string(kMaxIconFileSize) + ")";
        return false;
    }
    bytes.resize(size_t(st.st_size));
    // Cleared so that any errno seen after the read comes from this read.
    errno = 0;
    // An empty file needs no read and counts as read.
    const bool ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    std::fclose(in);
    if (!ok) error = systemError("cannot read icon", path);
    return ok;
}

}  // namespace zampack
