// Stream names and security descriptors from sub-blocks: checked before
// anything reaches the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/ntfs_data.h"

namespace {

// Stream names reach buildStreamPath as raw UTF-16 bytes with the low byte first; the length
// passed is in bytes.
std::vector<uint8_t> utf16le(const std::u16string& s) {
    std::vector<uint8_t> b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

}  // namespace

// The stream name must begin with a colon and is appended to the item path. An item of one
// character gets a ".\" prefix so that "a:s" cannot be read as a path on drive a. Parent steps
// inside the stream name are removed.
TEST(ExtractNtfsData, StreamPaths) {
    struct Case {
        const char* what;
        std::u16string item;
        std::u16string stream;
        bool ok;
        std::u16string path;
    } cases[] = {
        {"plain stream", u"dir\\file.txt", u":meta:$DATA", true, u"dir\\file.txt:meta:$DATA"},
        {"one-character item gets .\\", u"a", u":s", true, u".\\a:s"},
        {"parent steps in the stream name are dropped", u"f", u":..\\..\\x", true, u".\\f:x"},
        {"name without a colon", u"f", u"s", false, u""},
        {"empty name", u"f", u"", false, u""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> name = utf16le(c.stream);
        char16_t out[1024];
        bool ok = buildStreamPath(c.item.c_str(), name.data(), name.size(), out);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) EXPECT_EQ(std::u16string(out), c.path) << c.what;
    }
    // An item of 1000 characters plus a colon and 30 more would need 1031 units, more than the
    // 1024 of out, so the path is refused rather than cut short.
    std::u16string longItem(1000, u'x');
    std::vector<uint8_t> longName = utf16le(u":" + std::u16string(30, u's'));
    char16_t out[1024];
    EXPECT_FALSE(buildStreamPath(longItem.c_str(), longName.data(), longName.size(), out));
}

TEST(ExtractNtfsData, DescriptorBounds) {
    // Self-relative descriptor: header of 20 bytes, then an owner SID with one
    // sub-authority (12 bytes) and an ACL of 8 bytes.
    std::vector<uint8_t> good = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                                 1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
                                 2, 0, 8, 0, 0, 0, 0, 0};
    EXPECT_TRUE(isDescriptorInside(good.data(), good.size()));
    // Each case changes one byte of the good descriptor, which is 40 bytes long. A SID count of 9
    // needs 8 + 36 = 44 bytes from offset 20, which runs past 40. An ACL size of 40 at offset 32
    // would end at 72. Byte 3 carries the self-relative bit of the control field.
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"owner offset past the end", 4, 200},
        {"SID claims more sub-authorities than fit", 21, 9},
        {"ACL size past the end", 34, 40},
        {"ACL offset past the end", 16, 250},
        {"not self-relative", 3, 0x00},
        {"unknown revision", 0, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(isDescriptorInside(bad.data(), bad.size())) << c.what;
    }
    // 19 bytes cannot even hold the 20-byte header.
    EXPECT_FALSE(isDescriptorInside(good.data(), 19));
}
