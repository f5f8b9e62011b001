// Hostile module and icon files through zampack's PE resource rewriter. The
// input is a 16-bit little-endian length L, an icon file of L bytes and a
// module image (the rest). Whatever the bytes, parsing stays inside them,
// and a rewrite that succeeds leaves a PE image whose resource tree reads
// back with icon group 100 naming exactly the icon file's images. An icon
// file that is refused goes in as the module too, with a built-in icon.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon_file.h"
#include "module_icon.h"
#include "pe_image.h"
#include "resource_tree.h"

using namespace zampack;

namespace {

// One 16 x 16 image of 4 bits: header, palette, colour and mask rows.
std::vector<IconImage> builtinIcon() {
    IconImage image;
    image.width = image.height = 16;
    image.planes = 1;
    image.bitCount = 4;
    image.data.assign(40 + 64 + 16 * (8 + 4), 0x5A);
    const uint8_t header[16] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 4, 0};
    for (size_t i = 0; i < sizeof header; i++) image.data[i] = header[i];
    return {image};
}

uint16_t load16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void rewriteAndCheck(const std::vector<uint8_t>& input, const std::vector<IconImage>& images) {
    std::vector<uint8_t> module = input;
    std::string error;
    if (!replaceModuleIcon(module, images, error)) {
        if (module != input || error.empty()) std::abort();  // refused: unchanged, with a reason
        return;
    }
    PeImage pe;
    ResourceNode root;
    if (!pe.parse(module, error) ||
        !parseResourceTree(module, pe, pe.directory(kDirectoryResource).rva, root, error))
        std::abort();
    ResourceNode* groups = root.find(kResourceGroupIcon);
    ResourceNode* group = groups != nullptr ? groups->find(100) : nullptr;
    ResourceNode* icons = root.find(kResourceIcon);
    if (group == nullptr || icons == nullptr || group->entries.size() != 1) std::abort();
    const std::vector<uint8_t>& data = group->entries[0].data;
    if (data.size() != 6 + 14 * images.size() || load16(data, 4) != images.size()) std::abort();
    for (size_t i = 0; i < images.size(); i++) {
        ResourceNode* icon = icons->find(load16(data, 6 + 14 * i + 12));
        if (icon == nullptr || icon->entries.size() != 1 || icon->entries[0].data != images[i].data) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t iconSize = size_t(data[0] | data[1] << 8);
    if (iconSize > size - 2) iconSize = size - 2;
    const std::vector<uint8_t> icon(data + 2, data + 2 + iconSize);
    const std::vector<uint8_t> module(data + 2 + iconSize, data + size);
    std::vector<IconImage> images;
    std::string error;
    if (parseIconFile(icon, images, error)) {
        if (images.empty()) std::abort();
        rewriteAndCheck(module, images);
    } else {
        if (error.empty()) std::abort();
        rewriteAndCheck(icon, builtinIcon());
    }
    return 0;
}
