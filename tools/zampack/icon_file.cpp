/*
 * Checks an .ico file held in memory and copies each of its images out. parseIconFile reads the
 * six-byte header (reserved word 0, type 1, with type 2 reported as a cursor), the image count and
 * the 16-byte directory entries. For each entry it checks that the image's offset and length lie
 * after the directory and inside the file. It then passes the image to checkPng when it starts
 * with the PNG signature, and to checkBitmap otherwise; either one sets `error` when it refuses.
 * On failure, `images` keeps the images accepted before the refused one.
 */
#include "icon_file.h"

#include <cstring>

#include "platform/byte_order.h"

namespace zampack {

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kMaxSide = 256;
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Takes signed 64-bit sides so that a negative bitmap width prints as given; checkBitmap passes
// its height already halved.
std::string sideError(size_t number, int64_t width, int64_t height) {
    return "image " + std::to_string(number) + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; an icon image has 1 to 256 a side";
}

// A PNG image: signature and an IHDR chunk first, with a sound size.
bool checkPng(const uint8_t* p, size_t size, size_t number, std::string& error) {
    // 33 bytes hold the 8-byte signature and the whole IHDR chunk: length, type at offset 12, 13
    // data bytes and CRC. Width and height are its first two big-endian words, at offsets 16 and
    // 20.
    if (size < 33 || std::memcmp(p + 12, "IHDR", 4) != 0) {
        error = "damaged: image " + std::to_string(number) + " is a PNG without its header chunk";
        return false;
    }
    const uint32_t width = loadBe32(p + 16), height = loadBe32(p + 20);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        error = sideError(number, width, height);
        return false;
    }
    return true;
}

// A bitmap without file header: BITMAPINFOHEADER (or a later, longer
// version), the height counting the colour image and its mask.
bool checkBitmap(const uint8_t* p, size_t size, size_t number, std::string& error) {
    const uint32_t headerSize = loadLe32(p);
    // 40, 108 and 124 are the sizes of BITMAPINFOHEADER and its V4 and V5 successors. The caller
    // has already ensured 40 bytes, so the fields below can be read.
    if (!(headerSize == 40 || headerSize == 108 || headerSize == 124) || headerSize > size) {
        error = "damaged: image " + std::to_string(number) + " is neither a PNG nor a bitmap";
        return false;
    }
    const int32_t width = int32_t(loadLe32(p + 4));
    const int32_t height = int32_t(loadLe32(p + 8));
    const uint16_t planes = loadLe16(p + 12);
    const uint16_t bits = loadLe16(p + 14);
    // The height may reach 512 because it counts the colour rows and the mask rows together.
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxSide || uint32_t(height) > 2 * kMaxSide) {
        error = sideError(number, width, height / 2);
        return false;
    }
    if (planes != 1 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        error = "damaged: image " + std::to_string(number) + " has " + std::to_string(planes) + " planes of " +
                std::to_string(bits) + " bits";
        return false;
    }
    // The colour rows and the one-bit mask rows, each padded to four bytes.
    const uint64_t side = uint64_t(height) / 2;
    // Rows are rounded up to whole 32-bit words. At width 48 and 24 bits, 1152 bits make 36 words
    // (144 bytes), and the mask row is 2 words (8 bytes). With height 96 (side 48) and no palette,
    // the image needs 40 + 48 × 152 = 7336 bytes.
    const uint64_t colorRow = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t maskRow = (uint64_t(width) + 31) / 32 * 4;
    // Depths up to 8 bits carry 2^bits four-byte palette entries, so 8 bits adds 1024 bytes.
    const uint64_t palette = bits <= 8 ? (uint64_t(4) << bits) : 0;
    if (headerSize + palette + side * (colorRow + maskRow) > size) {
        error = "damaged: image " + std::to_string(number) + " is shorter than its pixels";
        return false;
    }
    return true;
}

}  // namespace

bool parseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::string& error) {
    images.clear();
    const uint8_t* p = bytes.data();
    const size_t size = bytes.size();
    if (size > kMaxIconFileSize) {
        error = "too large for an icon (" + std::to_string(size) + " bytes; at most " +
                std::to_string(kMaxIconFileSize) + ")";
        return false;
    }
    if (size < kHeaderSize || loadLe16(p) != 0 || loadLe16(p + 2) != 1) {
        error = size >= kHeaderSize && loadLe16(p) == 0 && loadLe16(p + 2) == 2 ? "a cursor file, not an icon file"
                                                                                : "not an icon file";
        return false;
    }
    const size_t count = loadLe16(p + 4);
    if (count == 0) {
        error = "an icon file without images";
        return false;
    }
    if (count > kMaxIconImages) {
        error = "an icon file of " + std::to_string(count) + " images; at most " + std::to_string(kMaxIconImages);
        return false;
    }
    // With at most 64 images the directory ends by byte 1030, so this sum cannot overflow.
    const size_t directoryEnd = kHeaderSize + count * kEntrySize;
    if (directoryEnd > size) {
        error = "damaged: the icon directory is cut short";
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        const uint8_t* e = p + kHeaderSize + i * kEntrySize;
        const size_t number = i + 1;
        const uint32_t length = loadLe32(e + 8);
        const uint32_t offset = loadLe32(e + 12);
        // offset > size is tested before size - offset, so the subtraction cannot wrap.
        if (offset < directoryEnd || offset > size || size - offset < length) {
            error = "damaged: image " + std::to_string(number) + " lies outside the file";
            return false;
        }
        // Forty bytes cover both the PNG signature compared below and the bitmap header fields
        // that checkBitmap reads.
        if (length < 40) {
            error = "damaged: image " + std::to_string(number) + " is too short (" + std::to_string(length) +
                    " bytes)";
            return false;
        }
        const uint8_t* image = p + offset;
        const bool png = std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0;
        if (!(png ? checkPng(image, length, number, error) : checkBitmap(image, length, number, error)))
            return false;
        IconImage icon;
        icon.width = e[0];
        icon.height = e[1];
        icon.colorCount = e[2];
        icon.planes = loadLe16(e + 4);
        icon.bitCount = loadLe16(e + 6);
        // Entries that leave planes and depth open get them from the image.
        if (icon.planes == 0) icon.planes = 1;
        // A bitmap's depth is the 16-bit field at offset 14 of its header, already checked by
        // checkBitmap.
        if (icon.bitCount == 0) icon.bitCount = png ? 32 : loadLe16(image + 14);
        icon.data.assign(image, image + length);
        images.push_back(std::move(icon));
    }
    return true;
}

}  // namespace zampack
