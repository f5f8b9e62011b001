// The archive reader over files: finding the signature, walking blocks,
// the checks of damaged heads, the comment, and sub-block data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/archive_reader.h"
#include "common/messages.h"
#include "extract/archive_comment.h"
#include "extract/sub_block_data.h"
#include "test_extract_support.h"

using testarc::Builder;
using testarc::Bytes;
using testx::RecordingInterface;
using testx::ScopedInterface;
using testx::ScratchFolder;

namespace {

class ArchiveReaderTest : public ::testing::Test {
protected:
    ScopedInterface scoped;
    RecordingInterface& ui = scoped.ui;
    ScratchFolder scratch;

    // Each test starts from a zero exit code with the CRC table built, because the tests compare
    // gProcess.exit.exitCode and read checked heads.
    void SetUp() override {
        resetExitCode();
        initCrcTable();
    }
    // The result of writeTo is ignored. A failed write shows up later as the archive failing to
    // open.
    std::string write(const Builder& b, const std::string& name = "a.zam") {
        std::string path = scratch / name;
        b.writeTo(path);
        return path;
    }
    // The expected text is built from the same built-in message and name that the reader formats,
    // so the check does not depend on the message wording.
    std::string headCorrupt(const char* name) {
        char line[1100];
        std::snprintf(line, sizeof line, builtinText(MsgHeaderCorrupt), name);
        return line;
    }
};

Builder withPrefix(size_t offset) {
    Builder b;
    // Every prefix byte is a false start for the signature search, so the scan cannot skip ahead
    // quickly.
    b.bytes.assign(offset, 0x5A);  // starts like the signature everywhere
    b.signature().main().file("in.txt", "attached").end();
    return b;
}

}  // namespace

TEST_F(ArchiveReaderTest, SignatureSearch) {
    struct Case {
        size_t offset;
        bool found;
    } cases[] = {{0, true}, {0x19400, true}, {0x7FFF0, true}, {0x7FFF1, false}};
    for (const Case& c : cases) {
        std::string path = write(withPrefix(c.offset));
        ArchiveReader reader;
        bool opened = reader.openArchive(path.c_str(), nullptr);
        EXPECT_EQ(opened, c.found) << c.offset;
        if (!opened) {
            EXPECT_TRUE(ui.hasError(builtinText(MsgUnknownFormat))) << c.offset;
            continue;
        }
        // Whatever precedes the signature is reported as sfxSize.
        EXPECT_EQ(reader.sfxSize, c.offset);
        ASSERT_GT(reader.searchBlock(FileBlock), 0u);
        EXPECT_STREQ(reader.fileHead.name, "in.txt");
    }
}

TEST_F(ArchiveReaderTest, WalksBlocksAndSkipsUnknownTypesWithTheirData) {
    Builder b = Builder::plain();
    Bytes withSize;
    testarc::put32(withSize, 100);
    // With HasDataSize, the 4-byte field is the size of a data area after the head. seekToNext
    // must jump over those 100 bytes to reach the second 0x77 head.
    b.head(0x77, HasDataSize, withSize).raw(Bytes(100, 0xEE));
    b.head(0x77, 0, {});
    b.file("f.txt", "data").end();
    std::string path = write(b);
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
    int types[4] = {};
    for (int i = 0; i < 4; i++) {
        ASSERT_GT(reader.readBlock(), 0u) << i;
        types[i] = reader.curHeadType;
        reader.seekToNext();
    }
    EXPECT_EQ(types[0], 0x77);
    EXPECT_EQ(types[1], 0x77);
    EXPECT_EQ(types[2], FileBlock);
    EXPECT_EQ(types[3], EndBlock);
    // Past the end block nothing more is read, and unknown block types raise neither errors nor an
    // exit code.
    EXPECT_EQ(reader.readBlock(), 0u);
    EXPECT_EQ(gProcess.exit.exitCode, 0);
    EXPECT_TRUE(ui.errors.empty()) << ui.allErrors();
}

TEST_F(ArchiveReaderTest, SearchBlockStopsAtEnd) {
    std::string path = write(Builder::plain().file("a", "1").end().file("b", "2"));
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
    EXPECT_GT(reader.searchBlock(EndBlock), 0u);
    EXPECT_EQ(reader.curHeadType, EndBlock);
    reader.seekToNext();
    // The file after the end block is still reached when searching for files after seeking past
    // the end block.
    EXPECT_GT(reader.searchBlock(FileBlock), 0u);  // past the end block, by asking for it
    EXPECT_STREQ(reader.fileHead.name, "b");

    ArchiveReader second;
    ASSERT_TRUE(second.openArchive(path.c_str(), nullptr));
    EXPECT_GT(second.searchBlock(FileBlock), 0u);
    second.seekToNext();
    // After the first file, a search for a sub-block stops at the end block and returns 0.
    EXPECT_EQ(second.searchBlock(SubBlock), 0u) << "an end block ends the search for other types";
}

TEST_F(ArchiveReaderTest, DamagedHeads) {
    struct Case {
        const char* what;
        Bytes tail;          // after signature and main block
        size_t goodBlocks;   // blocks read before the failure
        int exitCode;
        std::string error;
    };
    // The size field of 5 is below the 7 bytes every head needs.
    Bytes tinyHead = {0, 0, 0x74, 0, 0x80, 5, 0};
    Builder wrapping;
    testarc::Entry huge;
    huge.flags |= LargeSizes;
    huge.name = testarc::bytesOf("huge");
    // A high pack size of 0xFFFFFFFF with a low part of 0xFFFFFFF0 pushes the next block position
    // past the largest offset so that it wraps.
    huge.packHigh = 0xFFFFFFFF;
    huge.packSize = 0xFFFFFFF0;
    wrapping.entry(huge);
    Builder truncated;
    truncated.file("t", "x");
    // Only the first 10 bytes of a file head remain, so the end of the file falls inside the head.
    Bytes truncatedHead(truncated.bytes.begin(), truncated.bytes.begin() + 10);
    Builder dataTooLong;
    testarc::Entry e;
    e.name = testarc::bytesOf("long");
    e.data = testarc::bytesOf("abc");
    // The head is whole, but it claims 100000 data bytes while only 3 follow. The block is read,
    // and the failure comes with the warning exit code.
    e.packSize = 100000;
    dataTooLong.entry(e);
    Case cases[] = {
        {"head size below 7", tinyHead, 0, ExitCrc, headCorrupt("???")},
        {"next block position wraps", wrapping.bytes, 0, ExitCrc, headCorrupt("???")},
        {"head cut short by the end of the file", truncatedHead, 0, ExitCrc, builtinText(MsgUnexpectedEnd)},
        {"data area beyond the end of the file", dataTooLong.bytes, 1, ExitWarning, builtinText(MsgUnexpectedEnd)},
    };
    for (const Case& c : cases) {
        resetExitCode();
        ui.errors.clear();
        Builder b = Builder::plain();
        b.raw(c.tail);
        std::string path = write(b);
        ArchiveReader reader;
        ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr)) << c.what;
        size_t good = 0;
        // The cap of 10 ends the loop even if a damaged head were read again and again.
        while (reader.readBlock() != 0 && good < 10) {
            good++;
            reader.seekToNext();
        }
        EXPECT_EQ(good, c.goodBlocks) << c.what;
        EXPECT_EQ(gProcess.exit.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE(ui.hasError(c.error)) << c.what << "\n" << ui.allErrors();
    }
}

TEST_F(ArchiveReaderTest, BadCheckValueOfFileBlockIsReportedAndUsed) {
    testarc::Entry e;
    e.name = testarc::bytesOf("bad\x81.txt");  // OEM u-umlaut, reported in ANSI
    Builder b = Builder::plain();
    b.entry(e, true).end();
    std::string path = write(b);
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
    EXPECT_GT(reader.readBlock(), 0u);
    EXPECT_EQ(reader.curHeadType, FileBlock);
    // A file block with a bad check value is still returned, but brokenHeader is set and the exit
    // code becomes a warning.
    EXPECT_TRUE(reader.brokenHeader);
    EXPECT_EQ(gProcess.exit.exitCode, ExitWarning);
    EXPECT_TRUE(ui.hasError(headCorrupt("bad\xFC.txt"))) << ui.allErrors();
}

TEST_F(ArchiveReaderTest, MainHeadChecks) {
    Builder broken;
    broken.signature().main(0, true).file("f", "x").end();
    std::string path = write(broken);
    ArchiveReader strict;
    EXPECT_FALSE(strict.openArchive(path.c_str(), nullptr));
    EXPECT_TRUE(ui.hasError(builtinText(MsgArchiveHeadCorrupt)));

    ArchiveReader lenient;
    // openArchive rejects a main head with a bad check value, while openVolume opens the same
    // file.
    ASSERT_TRUE(lenient.openVolume(path.c_str(), nullptr));
    EXPECT_TRUE(lenient.isArchive(true));

    Builder future;
    Bytes fields = {0, 0, 0, 0, 0, 0, 37};
    // A main head with MainCryptVersion set is rejected with the warning exit code.
    future.signature().head(MainBlock, MainCryptVersion, fields).end();
    path = write(future);
    resetExitCode();
    ArchiveReader tooNew;
    EXPECT_FALSE(tooNew.openArchive(path.c_str(), nullptr));
    EXPECT_EQ(gProcess.exit.exitCode, ExitWarning);

    Builder noMain;
    noMain.signature().file("f", "x").end();
    path = write(noMain);
    // A file block directly after the signature, with no main block, fails to open.
    ArchiveReader missing;
    EXPECT_FALSE(missing.openArchive(path.c_str(), nullptr));
}

TEST_F(ArchiveReaderTest, Comments) {
    Bytes utf16Odd = {'H', 0, 0xE9, 0, '!', 0, 'x'};  // "Hé!" and a stray byte
    struct Case {
        const char* what;
        Builder archive;
        bool found;
        std::string text;
    };
    Builder ansi = Builder::plain();
    ansi.sub("CMT", testarc::bytesOf("Path=setup\nSilent=1")).file("f", "x").end();
    Builder wide = Builder::plain();
    // The last argument sets the sub-block attributes to 1, which makes the comment data read as
    // UTF-16. The trailing odd byte is dropped.
    wide.sub("CMT", utf16Odd, {}, 1).end();
    Builder afterFile = Builder::plain();
    afterFile.file("f", "x").sub("CMT", testarc::bytesOf("late")).end();
    Builder second = Builder::plain();
    second.sub("RR", Bytes(8, 1)).sub("CMT", testarc::bytesOf("second")).end();
    Builder none = Builder::plain();
    none.file("f", "x").end();
    Case cases[] = {
        {"ANSI comment first", ansi, true, "Path=setup\nSilent=1"},
        {"UTF-16 comment, odd byte ignored", wide, true, "H\xE9!"},
        {"comment after a file is not seen", afterFile, false, ""},
        {"comment among the leading sub-blocks", second, true, "second"},
        {"no comment", none, false, ""},
    };
    for (const Case& c : cases) {
        std::string path = write(c.archive);
        GrowArray<char> text;
        EXPECT_EQ(readArchiveComment(path.c_str(), text), c.found) << c.what;
        // text.data() is null when nothing was read, so the empty-string fallback keeps the string
        // from being built from null.
        EXPECT_EQ(std::string(text.data() ? text.data() : "", text.size()), c.text) << c.what;
        if (c.found) {
            // A found comment is followed by a zero just past its size.
            EXPECT_EQ(text.data()[text.size()], 0) << c.what;
        }
    }
}

TEST_F(ArchiveReaderTest, DamagedCommentIsNotRead) {
    Builder badHead = Builder::plain();
    badHead.sub("CMT", testarc::bytesOf("text"), {}, 0, true).end();
    std::string path = write(badHead);
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(path.c_str(), nullptr));
    ASSERT_GT(reader.readBlock(), 0u);
    // A sub-block head with a bad check value has its name replaced by the marked form, so it is
    // no longer taken as a comment.
    EXPECT_STREQ(reader.subHead.name, "CMT- ???");
    GrowArray<uint8_t> data;
    // Reading the data of a damaged head fails and sets the CRC exit code.
    EXPECT_FALSE(readSubData(reader, &data, nullptr));
    EXPECT_EQ(gProcess.exit.exitCode, ExitCrc);

    testarc::Entry e;
    e.type = SubBlock;
    e.name = testarc::bytesOf("CMT");
    e.data = testarc::bytesOf("text");
    // The head is sound, but the stored data CRC does not match the data, so the comment is
    // refused and text is left empty.
    e.dataCrc = 1234;
    Builder badData = Builder::plain();
    badData.entry(e).end();
    path = write(badData);
    GrowArray<char> text;
    EXPECT_FALSE(readArchiveComment(path.c_str(), text));
    EXPECT_EQ(text.size(), 0u);
    EXPECT_EQ(gProcess.exit.exitCode, ExitCrc);

    // A size claim far beyond the data is not turned into an allocation.
    e.dataCrc = -1;
    // The head claims an unpacked size near 4 GiB, while only 4 data bytes follow.
    e.unpSize = 0xFFFFFFF0;
    Builder hugeClaim = Builder::plain();
    hugeClaim.entry(e).end();
    path = write(hugeClaim);
    EXPECT_FALSE(readArchiveComment(path.c_str(), text));
}
