// Builds small PE images for the tests of zampack's resource rewriter: a
// code section, a resource section made from a resource tree and, after
// it, a base relocation section, with the headers a linker would write.
// Tests bend the result to make the damaged and unusual images they need.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "resource_tree.h"

namespace petest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFileAlign = 0x200;
constexpr uint32_t kSectionAlign = 0x1000;
constexpr size_t kPeOffset = 0x40;
constexpr size_t kOptional = kPeOffset + 24;
constexpr size_t kDirectories = kOptional + 96;
constexpr size_t kSectionTable = kOptional + 224;

inline void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
inline uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint32_t alignTo(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

struct Section {
    const char* name;
    Bytes data;
    uint32_t characteristics;
};

// Headers and sections laid out one after the other in memory and file.
inline Bytes buildImage(const std::vector<Section>& sections, int resourceSection, int relocationSection) {
    Bytes image(kFileAlign, 0);
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 0x3C, kPeOffset);
    std::memcpy(&image[kPeOffset], "PE\0\0", 4);
    put16(image, kPeOffset + 4, 0x14C);
    put16(image, kPeOffset + 6, uint32_t(sections.size()));
    put16(image, kPeOffset + 20, 224);
    put16(image, kPeOffset + 22, 0x102);
    put16(image, kOptional, 0x10B);
    put32(image, kOptional + 32, kSectionAlign);
    put32(image, kOptional + 36, kFileAlign);
    put32(image, kOptional + 60, kFileAlign);
    put32(image, kOptional + 92, 16);
    uint32_t address = kSectionAlign;
    uint32_t initialized = 0;
    for (size_t i = 0; i < sections.size(); i++) {
        const Section& s = sections[i];
        const size_t entry = kSectionTable + 40 * i;
        std::memcpy(&image[entry], s.name, std::strlen(s.name));
        const uint32_t raw = alignTo(uint32_t(s.data.size()), kFileAlign);
        put32(image, entry + 8, uint32_t(s.data.size()));
        put32(image, entry + 12, address);
        put32(image, entry + 16, raw);
        put32(image, entry + 20, uint32_t(image.size()));
        put32(image, entry + 36, s.characteristics);
        if (int(i) == resourceSection) {
            put32(image, kDirectories + 2 * 8, address);
            put32(image, kDirectories + 2 * 8 + 4, uint32_t(s.data.size()));
        }
        if (int(i) == relocationSection) {
            put32(image, kDirectories + 5 * 8, address);
            put32(image, kDirectories + 5 * 8 + 4, uint32_t(s.data.size()));
        }
        if (s.characteristics & 0x40) initialized += raw;
        Bytes data = s.data;
        data.resize(raw, 0);
        image.insert(image.end(), data.begin(), data.end());
        address += alignTo(uint32_t(s.data.size()), kSectionAlign);
    }
    put32(image, kOptional + 8, initialized);
    put32(image, kOptional + 56, address);
    return image;
}

// The usual module: code, resources (built at their address), relocations.
inline Bytes buildModule(const zampack::ResourceNode& resources, const Bytes& relocations) {
    Bytes code(0x300, 0xCC);
    const uint32_t resourceAddress = 2 * kSectionAlign;
    Bytes tree = zampack::buildResourceTree(resources, resourceAddress);
    return buildImage({{".text", code, 0x60000020}, {".rsrc", tree, 0x40000040}, {".reloc", relocations, 0x42000040}},
                      1, 2);
}

inline zampack::ResourceNode leaf(uint16_t language, const Bytes& data) {
    zampack::ResourceNode node;
    node.id = language;
    node.isLeaf = true;
    node.data = data;
    return node;
}

// A resource (type, id, language) holding data.
inline void addResource(zampack::ResourceNode& root, uint16_t type, uint16_t id, const Bytes& data,
                        uint16_t language = 0x409) {
    root.findOrAdd(type).findOrAdd(id).entries.push_back(leaf(language, data));
}

// An icon group: header and one 14-byte entry per (size, id).
inline Bytes iconGroup(const std::vector<std::pair<uint8_t, uint16_t>>& images) {
    Bytes g(6 + 14 * images.size(), 0);
    put16(g, 2, 1);
    put16(g, 4, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); i++) {
        g[6 + 14 * i] = images[i].first;
        g[6 + 14 * i + 1] = images[i].first;
        put16(g, 6 + 14 * i + 4, 1);
        put16(g, 6 + 14 * i + 6, 32);
        put32(g, 6 + 14 * i + 8, 40);
        put16(g, 6 + 14 * i + 12, images[i].second);
    }
    return g;
}

// One bitmap icon image of a side and depth: header, palette, colour and mask rows.
inline Bytes bitmapImage(int32_t side, uint16_t bits, uint8_t fill) {
    Bytes b(40, 0);
    put32(b, 0, 40);
    put32(b, 4, uint32_t(side));
    put32(b, 8, uint32_t(2 * side));
    put16(b, 12, 1);
    put16(b, 14, bits);
    const size_t palette = bits <= 8 ? (size_t(4) << bits) : 0;
    const size_t colorRow = (size_t(side) * bits + 31) / 32 * 4;
    const size_t maskRow = (size_t(side) + 31) / 32 * 4;
    b.resize(40 + palette + size_t(side) * (colorRow + maskRow), fill);
    return b;
}

// An icon file of the given images.
inline Bytes iconFile(const std::vector<Bytes>& images) {
    Bytes f(6 + 16 * images.size(), 0);
    put16(f, 2, 1);
    put16(f, 4, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); i++) {
        const uint32_t side = get32(images[i], 4);
        f[6 + 16 * i] = uint8_t(side);
        f[6 + 16 * i + 1] = uint8_t(side);
        put16(f, 6 + 16 * i + 4, 1);
        put16(f, 6 + 16 * i + 6, uint32_t(images[i][14]));
        put32(f, 6 + 16 * i + 8, uint32_t(images[i].size()));
        put32(f, 6 + 16 * i + 12, uint32_t(f.size()));
        f.insert(f.end(), images[i].begin(), images[i].end());
    }
    return f;
}

}  // namespace petest
