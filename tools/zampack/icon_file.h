// An icon file (.ico) as the author gives it to `zampack --icon`: its
// directory and the images it holds, each a PNG or a Windows bitmap. The
// parser checks the whole file before anything uses it: the header, every
// directory entry, that each image lies inside the file and is a PNG or a
// bitmap of a size an icon can have (at most 256 pixels a side).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zampack {

// Larger icon files are refused without being read whole.
constexpr uint64_t kMaxIconFileSize = 1u << 20;
constexpr size_t kMaxIconImages = 64;

struct IconImage {
    // As the directory entry gives them (0 means 256 for the sides).
    uint8_t width = 0, height = 0, colorCount = 0;
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> data;
};

// False with the reason ("not an icon file", "damaged: ...", "image N is
// W x H pixels; an icon image has at most 256 a side") when `bytes` is not
// an icon file this module can show.
bool parseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::string& error);

}  // namespace zampack
