// Archives written by zampack, read back through the module's own reader:
// what the extractor will see of names, times, flags and the comment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "archive/archive_reader.h"
#include "archive_writer.h"
#include "common/exit_code.h"
#include "extract/archive_comment.h"
#include "file_scan.h"
#include "platform/file_system.h"
#include "test_time_zone.h"
#include "test_zampack_files.h"

using namespace zampack;
using zptest::TempDir;

namespace {

// Each test gets UTC as its time zone, so the mtime fields checked below do not depend on the
// machine. It also gets a temporary folder and an archive path inside it.
class ZampackReadBack : public ::testing::Test {
protected:
    bool build(const std::vector<std::string>& inputs, const WriteSettings& settings) {
        return zptest::buildArchive(inputs, settings, archive_);
    }

    ScopedTimeZone zone_{"UTC"};
    TempDir dir_;
    // Uses dir_, which must stay declared above it, because members are built in declaration
    // order.
    std::string archive_ = dir_ / "out.exe";
};

// Copies a null-terminated wide name into a u16string so it can be compared with a u"" literal.
std::u16string wideOf(const WideChar* w) { return std::u16string(w); }

}  // namespace

TEST_F(ZampackReadBack, SfxArchiveWithPackedCommentAndUnicodeNames) {
    std::string top = dir_ / "top";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    std::string grName = top + "/Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5.txt";
    ASSERT_TRUE(zptest::writeFile(grName, "unicode"));
    ASSERT_TRUE(zptest::writeFile(top + "/plain.txt", "plain"));
    // 1623760245 mod 60 = 45 gives the second. 123456700 ns is 1234567 in units of 100 ns, the
    // fraction the head must carry.
    struct timespec t[2] = {{1623760245, 123456700}, {1623760245, 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, grName.c_str(), t, 0), 0);

    // 30000 bytes of module in front of the archive; the reader must report exactly this as
    // sfxSize.
    std::string module(30000, 'M');
    ASSERT_TRUE(zptest::writeFile(dir_ / "module.bin", module));
    WriteSettings settings;
    settings.level = 3;
    settings.sfxModule = dir_ / "module.bin";
    settings.hasComment = true;
    // Each line is 31 bytes, so the comment is 3100 bytes, but only 7 distinct lines repeat, and
    // so it packs smaller.
    for (int i = 0; i < 100; i++) settings.comment += "Text=line " + std::to_string(i % 7) + " of the setup text\r\n";
    ASSERT_TRUE(build({top}, settings));

    // Clears the exit code first, so the check at the end reflects only this read.
    resetExitCode();
    ArchiveReader reader;
    ASSERT_TRUE(reader.openArchive(archive_.c_str(), nullptr));
    EXPECT_EQ(reader.sfxSize, module.size());
    EXPECT_FALSE(reader.isSolid);
    ASSERT_TRUE(reader.hasComment);

    GrowArray<char> comment;
    ASSERT_TRUE(getComment(reader, comment));
    EXPECT_EQ(std::string(comment.data(), comment.size()), settings.comment);

    // The comment sub-block itself: packed, since the text repeats.
    reader.seek(int64_t(reader.sfxSize) + 7 + 13, kSeekSet);
    ASSERT_GT(reader.readBlock(), 0u);
    ASSERT_EQ(reader.curHeadType, 0x7A);
    EXPECT_EQ(reader.subHead.method, 0x33);
    EXPECT_LT(reader.subHead.fullPackSize, settings.comment.size());
    reader.seekToNext();

    ASSERT_GT(reader.readBlock(), 0u);
    ASSERT_EQ(reader.curHeadType, 0x74);
    // Names are stored with backslashes. The files come before their folder, and byte-wise order
    // puts 'G' ahead of 'p'.
    EXPECT_EQ(wideOf(reader.fileHead.wideName), u"top\\Gr\u00FC\u00DFe \u65E5.txt");
    EXPECT_NE(reader.fileHead.headFlags & 0x0200, 0);
    EXPECT_EQ(reader.fileHead.mtime.year, 2021);
    EXPECT_EQ(reader.fileHead.mtime.second, 45);
    EXPECT_EQ(reader.fileHead.mtime.fraction, 1234567);
    EXPECT_EQ(reader.fileHead.fullUnpSize, 7u);
    reader.seekToNext();

    ASSERT_GT(reader.readBlock(), 0u);
    EXPECT_STREQ(reader.fileHead.name, "top\\plain.txt");
    // An all-ASCII name is stored without a wide form, so wideName is empty.
    EXPECT_EQ(reader.fileHead.wideName[0], 0);
    reader.seekToNext();

    ASSERT_GT(reader.readBlock(), 0u);
    EXPECT_STREQ(reader.fileHead.name, "top");
    EXPECT_TRUE(isDirectory(reader.fileHead));
    reader.seekToNext();

    ASSERT_GT(reader.readBlock(), 0u);
    EXPECT_EQ(reader.curHeadType, 0x7B);
    EXPECT_FALSE(reader.brokenHeader);
    EXPECT_EQ(gProcess.exit.exitCode, 0);
}
