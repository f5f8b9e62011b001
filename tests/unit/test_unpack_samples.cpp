// Decodes the packed files of the sample archives from an independent writer
// and checks them against the sizes and CRCs their heads record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "test_unpack_support.h"

namespace {

using namespace unpacktest;

// One packed file as its block head describes it: the data area, the unpacked size the output must
// reach, the CRC to compare, the version passed to decompress, the solid flag that keeps decoder
// state from the previous file, and whether the data is stored and so skipped.
struct PackedFile {
    std::vector<uint8_t> data;
    uint64_t unpackedSize;
    uint32_t dataCrc;
    int version;
    bool solid;
    bool stored;
};

// Little-endian reads with no bounds check: bytes 0x34 0x12 at at give 0x1234; le32 joins two such
// halves, low half first.
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Just enough of the block format to find file blocks and their data areas.
std::vector<PackedFile> readSample(const std::string& name) {
    std::string path = std::string("/work/shared/samples/") + name + "/test.zam";
    std::vector<uint8_t> b;
    // An archive that cannot be opened leaves b empty, the walk below never runs and the test
    // reports the sample as not found.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
        std::fclose(f);
    }
    std::vector<PackedFile> files;
    // Blocks start after the first 7 bytes; each has its type at +2, flags at +3 and head size at
    // +5. A head size below 7 stops the walk, since pos must move past at least the fixed part.
    size_t pos = 7;
    while (pos + 7 <= b.size()) {
        uint32_t type = b[pos + 2], flags = le16(b, pos + 3), headSize = le16(b, pos + 5);
        if (headSize < 7) break;
        uint64_t dataSize = 0;
        // Type 0x74 heads give the packed size at +7, the unpacked size at +11, the CRC at +16,
        // the version at +24 and the method byte at +25; flag 0x100 adds high 32-bit halves from
        // +32 and +36.
        if (type == 0x74) {
            dataSize = le32(b, pos + 7);
            uint64_t unp = le32(b, pos + 11);
            if (flags & 0x100) {
                dataSize |= uint64_t(le32(b, pos + 32)) << 32;
                unp |= uint64_t(le32(b, pos + 36)) << 32;
            }
            PackedFile f;
            f.data.assign(b.begin() + long(pos + headSize), b.begin() + long(pos + headSize + dataSize));
            f.unpackedSize = unp;
            f.dataCrc = le32(b, pos + 16);
            f.version = b[pos + 24];
            f.stored = b[pos + 25] == 0x30;
            f.solid = (flags & 0x10) != 0;
            // A head with all three 0xE0 flag bits set is not queued, but its data area is still
            // stepped over.
            if ((flags & 0xE0) != 0xE0) files.push_back(std::move(f));
        } else if (type == 0x7A) {
            dataSize = le32(b, pos + 7);
        } else if (type == 0x7B) {
            break;
        } else if (flags & 0x8000) {
            dataSize = le32(b, pos + 7);
        }
        // Block kinds that set no dataSize above advance by their head only.
        pos += headSize + dataSize;
    }
    return files;
}

class UnpackSample : public ::testing::TestWithParam<const char*> {};

TEST_P(UnpackSample, EveryFileMatchesItsSizeAndCrc) {
    std::vector<PackedFile> files = readSample(GetParam());
    ASSERT_FALSE(files.empty()) << "sample not found";
    MemoryIO io;
    Decompressor d(&io);
    ASSERT_TRUE(d.allocateWindow());
    // One decoder serves every file in archive order, so a solid file continues from the window
    // and model of the one before.
    int index = 0;
    for (PackedFile& f : files) {
        SCOPED_TRACE(index++);
        if (f.stored) continue;
        io.output.clear();
        io.setInput(f.data);
        d.setUnpackedSize(f.unpackedSize);
        d.decompress(f.version, f.solid);
        ASSERT_EQ(io.output.size(), f.unpackedSize);
        // CRC-32 with an all-ones start and a final inversion, as the head stores it.
        uint32_t crc = ~crc32Update(0xFFFFFFFFu, io.output.data(), io.output.size());
        EXPECT_EQ(crc, f.dataCrc);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, UnpackSample,
                         ::testing::Values("lz_text", "lz_binary", "solid_lz", "filter_e8", "basic_files",
                                           "comment_ansi", "nested_folders", "unicode_utf8"));

}  // namespace
