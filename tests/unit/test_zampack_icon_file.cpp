// The icon file that `zampack --icon` takes: sound files give their images
// with the directory's fields; everything else is refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icon_file.h"
#include "test_pe_builder.h"

using namespace zampack;
using petest::Bytes;

namespace {

// Builds just enough of a PNG for the parser: the PNG signature, a 13-byte header chunk length and
// its name, then width and height as four big-endian bytes each (shift 24, 16, 8, 0), so 256
// becomes 00 00 01 00 and 257 becomes 00 00 01 01.
Bytes pngImage(uint32_t width, uint32_t height) {
    Bytes p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) p.push_back(uint8_t(v >> shift));
    // Zero-filled to a fixed 60 bytes; the first test shows this length is accepted, so only the
    // size or the chunk name decides the PNG refusals below.
    p.resize(60, 0);
    return p;
}

}  // namespace

TEST(ZampackIconFile, SoundFilesGiveTheirImages) {
    const Bytes small = petest::bitmapImage(16, 4, 0x11);
    const Bytes large = petest::bitmapImage(48, 32, 0x22);
    Bytes file = petest::iconFile({small, large, pngImage(256, 256)});
    // The PNG entry leaves size, planes and depth open, as large images do.
    file[6 + 32] = 0;
    file[6 + 32 + 1] = 0;
    petest::put16(file, 6 + 32 + 4, 0);
    petest::put16(file, 6 + 32 + 6, 0);
    std::vector<IconImage> images;
    std::string error;
    // Images come back in directory order, each with its own bytes.
    ASSERT_TRUE(parseIconFile(file, images, error)) << error;
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].width, 16);
    // The second argument of bitmapImage comes back as the bit count here.
    EXPECT_EQ(images[0].bitCount, 4);
    EXPECT_EQ(images[0].data, small);
    EXPECT_EQ(images[1].width, 48);
    EXPECT_EQ(images[1].data, large);
    // The directory's width byte cannot hold 256, so 0 stands for it.
    EXPECT_EQ(images[2].width, 0);  // 256
    EXPECT_EQ(images[2].planes, 1);
    EXPECT_EQ(images[2].bitCount, 32);
}

TEST(ZampackIconFile, DamagedForeignAndOversizedFilesAreRefused) {
    const Bytes good = petest::iconFile({petest::bitmapImage(32, 32, 0x33)});
    // The single 32 x 32 bitmap's entry starts at 6, so its size field is at 14, its offset field
    // at 18 and the image itself at 22; bitmap header fields are then addressed as 22 plus their
    // offset.
    auto changed = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes b = good;
        for (size_t i = 0; i < bytes.size(); i++) b[at + i] = bytes[i];
        return b;
    };
    // Dropping the last byte leaves the image's stated size reaching one byte past the end.
    Bytes cut = good;
    cut.resize(good.size() - 1);
    // Offset 2 holds the file's type; 2 marks a cursor.
    Bytes cursor = changed(2, {2, 0});
    Bytes wideBitmap = petest::iconFile({petest::bitmapImage(300, 8, 0)});
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty file", {}, "not an icon file"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not an icon file"},
        {"a bitmap file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, "not an icon file"},
        {"cursor", cursor, "a cursor file"},
        {"no images", changed(4, {0, 0}), "without images"},
        {"too many images", changed(4, {65, 0}), "at most 64"},
        {"directory cut short", [&] {
             // Thirty bytes hold the 6-byte header and one full entry plus 8 bytes, but a count of
             // 2 needs 6 + 2 * 16 = 38 bytes of directory.
             Bytes b(good.begin(), good.begin() + 30);
             b[4] = 2;
             return b;
         }(), "directory is cut short"},
        {"image cut short", cut, "lies outside the file"},
        {"image inside the directory", changed(18, {6, 0, 0, 0}), "lies outside the file"},
        {"image offset beyond the end", changed(18, {0xFF, 0xFF, 0xFF, 0x7F}), "lies outside the file"},
        {"tiny image", changed(14, {8, 0, 0, 0}), "too short"},
        {"unknown header size", changed(22, {12}), "neither a PNG nor a bitmap"},
        {"height not positive", changed(22 + 8, {0, 0, 0, 0}), "pixels"},
        {"negative width", changed(22 + 4, {0xFF, 0xFF, 0xFF, 0xFF}), "pixels"},
        {"300 pixels a side", wideBitmap, "300 x 300 pixels"},
        {"two planes", changed(22 + 12, {2}), "2 planes"},
        {"seven bits", changed(22 + 14, {7}), "bits"},
        {"fewer pixels than it says", changed(22 + 4, {64}), "shorter than its pixels"},
        {"PNG of 257 pixels", petest::iconFile({pngImage(257, 16)}), "257 x 16 pixels"},
        {"PNG of no pixels", petest::iconFile({pngImage(0, 16)}), "0 x 16 pixels"},
        {"PNG without its header chunk", [] {
             Bytes p = pngImage(16, 16);
             // Byte 12 is the first letter of the chunk name, so the header chunk is no longer
             // found.
             p[12] = 'X';
             return petest::iconFile({p});
         }(), "without its header chunk"},
        {"over a megabyte", [] {
             // The type byte is set to 1 so the bytes look like an icon file and only their size
             // is wrong.
             Bytes b(kMaxIconFileSize + 1, 0);
             b[2] = 1;
             return b;
         }(), "too large"},
    };
    // Each case must be refused, and its error must contain the expected part; the case name
    // labels any failure.
    for (const Case& c : cases) {
        std::vector<IconImage> images;
        std::string error;
        EXPECT_FALSE(parseIconFile(c.file, images, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}
