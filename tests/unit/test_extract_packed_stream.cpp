// The packed-data stream between an archive file, the unpacking and the
// output: bounds of each read, the checksums, memory output, stored copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/packed_stream.h"
#include "test_extract_support.h"

using testx::ScopedInterface;
using testx::ScratchFolder;

namespace {

// An archive reader opened on a file of plain bytes, positioned at 0.
class StreamSource {
public:
    // The CRC table is built first because readPacked updates checksums as it reads. The bytes are
    // written to a file in the source's own scratch folder and opened as a volume.
    explicit StreamSource(const std::string& bytes) {
        initCrcTable();
        path_ = scratch_ / "packed.bin";
        testx::writeFile(path_, bytes);
        reader.openVolume(path_.c_str(), nullptr);
    }
    ArchiveReader reader;

private:
    ScratchFolder scratch_;
    std::string path_;
};

}  // namespace

TEST(ExtractPackedStream, ReadsStopAtThePackedSize) {
    ScopedInterface scoped;
    StreamSource source("0123456789abcdef");
    PackedStream stream;
    stream.setEndpoints(&source.reader, nullptr);
    // Limits reads to 10 of the file's 16 bytes: 4, then the 6 that remain, then 0.
    stream.packedLeft = 10;
    uint8_t buffer[64];
    EXPECT_EQ(stream.readPacked(buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);
    EXPECT_EQ(stream.readPacked(buffer, 64), 6);
    EXPECT_EQ(std::memcmp(buffer, "456789", 6), 0);
    EXPECT_EQ(stream.readPacked(buffer, 64), 0);
    EXPECT_EQ(stream.readInVolume, 10u);
    EXPECT_EQ(stream.packedCrc, 0xFFFFFFFFu) << "checked only for parts that go on in the next volume";

    // Once the reader is closed, a read with data still owed returns -1, which tells a failure
    // apart from the 0 returned at the end of a part.
    source.reader.close();
    stream.packedLeft = 5;
    EXPECT_EQ(stream.readPacked(buffer, 4), -1);
}

TEST(ExtractPackedStream, PackedChecksumOfSplitParts) {
    ScopedInterface scoped;
    StreamSource source("split data");
    PackedStream stream;
    stream.setEndpoints(&source.reader, nullptr);
    // With SplitAfter on the head, the packed checksum is updated; it is kept inverted, hence the
    // ~ below.
    source.reader.fileHead.headFlags = SplitAfter;
    stream.packedLeft = 10;
    uint8_t buffer[16];
    EXPECT_EQ(stream.readPacked(buffer, 16), 10);
    EXPECT_EQ(~stream.packedCrc, testarc::crcOf("split data", 10));
}

TEST(ExtractPackedStream, MemoryOutputDropsPiecesThatDoNotFit) {
    PackedStream stream;
    initCrcTable();
    uint8_t target[8] = {};
    // A 6-byte target: "abcd" fits, "efgh" would need 8 bytes and is dropped whole, and "ij" then
    // fills bytes 5 and 6.
    stream.setMemoryOutput(target, 6);
    stream.writeUnpacked(reinterpret_cast<const uint8_t*>("abcd"), 4);
    stream.writeUnpacked(reinterpret_cast<const uint8_t*>("efgh"), 4);  // 2 bytes left: dropped
    stream.writeUnpacked(reinterpret_cast<const uint8_t*>("ij"), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 6), "abcdij");
    EXPECT_EQ(stream.unpackedWritten, 10u);
    EXPECT_EQ(~stream.outputCrc, testarc::crcOf("abcdefghij", 10)) << "the checksum sees every piece";
}

TEST(ExtractPackedStream, StoredCopyClipsToTheUnpackedSize) {
    ScopedInterface scoped;
    // An encrypted stored file of 5 bytes occupies a whole 16-byte block.
    StreamSource source("hello-padding-16");
    PackedStream stream;
    stream.setEndpoints(&source.reader, nullptr);
    // copyStoredData writes only the first 5 of the 16 bytes but still reads all 16, so the stream
    // ends past the padding; the zero-filled target ends the string after "hello".
    stream.packedLeft = 16;
    uint8_t target[32] = {};
    stream.setMemoryOutput(target, sizeof target);
    copyStoredData(&stream, 5);
    EXPECT_EQ(stream.unpackedWritten, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target)), "hello");
    EXPECT_EQ(stream.readInVolume, 16u);
}

TEST(ExtractPackedStream, MissingNextVolume) {
    // At the end of a part that goes on, the packed checksum of the part is
    // compared first (a mismatch is only reported), then the next volume is
    // looked for.
    struct Case {
        const char* what;
        uint32_t dataCrc;
        uint8_t unpVersion;
        std::vector<std::string> errors;
    } cases[] = {
        {"packed checksum matches", testarc::crcOf("part", 4), 29, {"The required volume is absent"}},
        {"packed checksum differs", 0x1234, 29, {"Packed data CRC failed in p.bin", "The required volume is absent"}},
        {"old versions are not compared", 0x1234, 15, {"The required volume is absent"}},
        {"an unset checksum is not compared", 0xFFFFFFFF, 29, {"The required volume is absent"}},
    };
    for (const Case& c : cases) {
        ScopedInterface scoped;
        StreamSource source("part");
        ArchiveReader& reader = source.reader;
        // The reader is set up by hand as standing at a file block with SplitAfter, so that the
        // end of the 4 bytes starts a volume change. No next volume exists in the scratch folder,
        // so the change fails.
        reader.curHeadType = FileBlock;
        reader.fileHead.headFlags = SplitAfter;
        reader.fileHead.dataCrc = c.dataCrc;
        reader.fileHead.unpVersion = c.unpVersion;
        std::strcpy(reader.fileHead.name, "p.bin");
        PackedStream stream;
        stream.setEndpoints(&reader, nullptr);
        stream.packedLeft = 4;
        stream.continuesInNextVolume = true;
        uint8_t buffer[8];
        // The failed change makes the read return -1 and sets nextVolumeMissing; the errors must
        // appear in the order listed.
        EXPECT_EQ(stream.readPacked(buffer, 8), -1) << c.what;
        EXPECT_TRUE(stream.nextVolumeMissing) << c.what;
        EXPECT_EQ(scoped.ui.errors, c.errors) << c.what;
    }
}

namespace {

// set.zam holds the first 10 bytes of p.bin, set.z00 the other 10; the
// reader stands at the data of the first part, the stream is set up for it.
struct SplitSource {
    ScratchFolder scratch;
    ArchiveReader reader;
    PackedStream stream;
    const std::string content = "0123456789abcdefghij";

    SplitSource() {
        initCrcTable();
        testarc::Entry part[2];
        for (int i = 0; i < 2; i++) {
            part[i].name = testarc::bytesOf("p.bin");
            part[i].data = testarc::bytesOf(content.substr(size_t(i) * 10, 10));
            // Both parts declare the whole 20-byte size; only the last part carries the CRC of the
            // whole file.
            part[i].unpSize = int64_t(content.size());
        }
        part[0].flags |= SplitAfter;
        part[1].flags |= SplitBefore;
        part[1].dataCrc = testarc::crcOf(content.data(), content.size());
        testarc::Builder first, second;
        // The first volume's end block says the set goes on in another volume.
        first.signature().main(MainVolume | MainFirstVolume).entry(part[0]).end(EndNextVolume);
        second.signature().main(MainVolume).entry(part[1]).end();
        first.writeTo(scratch / "set.zam");
        second.writeTo(scratch / "set.z00");
        // Reading the first block loads the first part's head. The data lies just before the next
        // block, so the reader seeks back fullPackSize (10) bytes from nextBlockPos.
        reader.openArchive((scratch / "set.zam").c_str(), nullptr);
        reader.readBlock();
        reader.seek(reader.nextBlockPos - int64_t(reader.fileHead.fullPackSize), kSeekSet);
        stream.setEndpoints(&reader, nullptr);
        stream.packedLeft = reader.fileHead.fullPackSize;
        stream.continuesInNextVolume = true;
    }
};

}  // namespace

TEST(ExtractPackedStream, ReadingGoesOnInTheNextVolume) {
    // A part that ends with the volume: one read takes the rest from the
    // next volume; a read that ends exactly with the part changes volume and
    // returns without reading from the new one.
    struct Case {
        int count;
        int got;
        uint64_t readInNewVolume;
        uint64_t leftInNewVolume;
    } cases[] = {{16, 16, 6, 4}, {10, 10, 0, 10}, {64, 20, 10, 0}};
    for (const Case& c : cases) {
        ScopedInterface scoped;
        SplitSource source;
        uint8_t buffer[64];
        ASSERT_EQ(source.stream.readPacked(buffer, c.count), c.got) << c.count;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(c.got)), source.content.substr(0, size_t(c.got)));
        EXPECT_EQ(scoped.ui.volumes, std::vector<std::string>{source.scratch / "set.z00"}) << c.count;
        EXPECT_EQ(source.stream.readInVolume, c.readInNewVolume) << c.count;
        EXPECT_EQ(source.stream.packedLeft, c.leftInNewVolume) << c.count;
        EXPECT_FALSE(source.stream.continuesInNextVolume) << c.count;
        EXPECT_EQ(source.stream.packedCrc, 0xFFFFFFFFu) << "started afresh for the new part";
        EXPECT_TRUE(scoped.ui.errors.empty()) << scoped.ui.allErrors();
    }
}

TEST(ExtractPackedStream, CancelledPromptKeepsThePreviousVolume) {
    ScopedInterface scoped;
    SplitSource source;
    ASSERT_EQ(unlink((source.scratch / "set.z00").c_str()), 0);
    const int64_t headAt = source.reader.curBlockPos;
    uint8_t buffer[64];
    EXPECT_EQ(source.stream.readPacked(buffer, 64), -1);
    EXPECT_TRUE(source.stream.nextVolumeMissing);
    EXPECT_EQ(scoped.ui.volumeAsked, std::vector<std::string>{source.scratch / "set.z00"});
    ASSERT_TRUE(source.reader.isOpen());
    EXPECT_EQ(std::string(source.reader.fileName()), source.scratch / "set.zam");
    EXPECT_EQ(source.reader.tell(), source.reader.nextBlockPos) << "where the part's data ended";
    EXPECT_EQ(source.reader.curBlockPos, headAt);
    EXPECT_TRUE((source.reader.fileHead.headFlags & SplitAfter) != 0) << "the head of the part read before";
}
