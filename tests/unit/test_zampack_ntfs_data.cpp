// zampack's security descriptors and streams: the description file, and
// the "ACL" and "STM" sub-blocks after their items, read back by the
// module's own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "common/exit_code.h"
#include "common/process_state.h"
#include "extract/sub_block_data.h"
#include "ntfs_data_file.h"
#include "test_zampack_files.h"

using namespace zampack;
using zptest::TempDir;

namespace {

// Owner and group Everyone, an access list with one entry for Everyone.
const char kDescriptorHex[] =
    "010004801400000020000000000000002c000000"
    "010100000000000100000000"
    "010100000000000100000000"
    "02001c000100000000001400ff011f00010100000000000100000000";

// Keeps the byte at each even position, which for ASCII names in little-endian UTF-16 is the
// character; a trailing odd byte is ignored.
std::string streamName(const Bytes& utf16) {
    std::string s;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) s += char(utf16[i]);
    return s;
}

}  // namespace

TEST(ZampackNtfsData, ReadsTheDescriptionFile) {
    TempDir dir;
    ASSERT_TRUE(zptest::writeFile(dir / "zone.txt", "zone data"));
    NtfsData data;
    std::string error;
    // Tab-separated lines: kind, item, then a stream name and a content file, or the descriptor in
    // hex; comment and blank lines are skipped and CRLF endings are accepted.
    std::string text = std::string("# comment\n\n") + "stream\ttree/data.txt\t:Zone.Identifier\tzone.txt\r\n" +
                       "acl\ttree\\data.txt\t" + kDescriptorHex + "\n" + "stream\ttree/\t:folder\t" + (dir / "zone.txt") +
                       "\n";
    // Content files are found relative to dir.path(), and an absolute path works as well.
    ASSERT_TRUE(parseNtfsData(text, dir.path(), data, error)) << error;
    // "tree/data.txt" and "tree\\data.txt" are the same item, and "tree/" is "tree", so two items
    // remain.
    ASSERT_EQ(data.size(), 2u);
    const std::vector<NtfsSubBlock>& file = data["tree\\data.txt"];
    ASSERT_EQ(file.size(), 2u);
    // Sub-blocks keep the order of their lines: the stream first, then the descriptor.
    EXPECT_FALSE(file[0].security);
    EXPECT_EQ(streamName(file[0].streamName), ":Zone.Identifier");
    EXPECT_EQ(std::string(file[0].data.begin(), file[0].data.end()), "zone data");
    EXPECT_TRUE(file[1].security);
    // The descriptor's 144 hex digits make 72 bytes.
    EXPECT_EQ(file[1].data.size(), 72u);
    EXPECT_EQ(data["tree"].size(), 1u);

    struct Case {
        const char* what;
        std::string line;
        const char* error;
    } cases[] = {
        {"unknown kind", "ads\tx\t:s\tzone.txt", "expected"},
        {"missing content", "stream\tx\t:s", "expected"},
        {"no item", "stream\t\t:s\tzone.txt", "expected"},
        {"stream name without ':'", "stream\tx\ts\tzone.txt", "stream name"},
        {"empty stream name", "stream\tx\t:\tzone.txt", "stream name"},
        {"stream name not UTF-8", "stream\tx\t:\xff\tzone.txt", "stream name"},
        {"content missing", "stream\tx\t:s\tnothing.txt", "cannot read"},
        {"descriptor not hex", "acl\tx\t01zz", "security descriptor"},
        {"descriptor of odd length", "acl\tx\t010", "security descriptor"},
        {"descriptor pointing outside", std::string("acl\tx\t") + std::string(kDescriptorHex, 40),
         "security descriptor"},
        {"second descriptor", std::string("acl\tx\t") + kDescriptorHex + "\nacl\tx/\t" + kDescriptorHex,
         "second security descriptor"},
    };
    // Each bad line must be refused with a reason that starts with "line ".
    for (const Case& c : cases) {
        NtfsData bad;
        std::string why;
        EXPECT_FALSE(parseNtfsData(c.line + "\n", dir.path(), bad, why)) << c.what;
        EXPECT_NE(why.find(c.error), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.compare(0, 5, "line "), 0) << why;
    }
}

// The sub-blocks follow their item's head, and the reader gives back the
// stream name and the data, stored and packed alike.
TEST(ZampackNtfsData, SubBlocksFollowTheirItems) {
    // Level 0 stores the sub-block data and level 3 packs it; both must read back the same.
    for (int level : {0, 3}) {
        SCOPED_TRACE(level);
        TempDir dir;
        ASSERT_TRUE(zptest::writeFile(dir / "a.txt", "payload"));
        std::string streamText;
        // Two hundred copies of one line give the packer repeated text.
        for (int i = 0; i < 200; i++) streamText += "stream line, repeated\n";
        ASSERT_TRUE(zptest::writeFile(dir / "stream.txt", streamText));
        WriteSettings settings;
        settings.level = level;
        std::string error;
        ASSERT_TRUE(parseNtfsData(std::string("stream\ta.txt\t:one\tstream.txt\nstream\ta.txt\t:two\tstream.txt\n"
                                              "acl\ta.txt\t") + kDescriptorHex + "\n",
                                  dir.path(), settings.ntfsData, error))
            << error;
        std::string archive = dir / "out.zam";
        ASSERT_TRUE(zptest::buildArchive({dir / "a.txt"}, settings, archive, &error)) << error;

        bool ok = false;
        std::vector<zptest::Block> blocks = zptest::walkArchive(zptest::readFile(archive), 0, ok);
        ASSERT_TRUE(ok);
        // Sub-blocks follow their item's head in the order of the description lines.
        ASSERT_EQ(blocks.size(), 6u);  // main, file, STM, STM, ACL, end
        EXPECT_EQ(blocks[1].name, "a.txt");
        EXPECT_EQ(blocks[2].type, 0x7A);
        EXPECT_EQ(blocks[2].name, "STM");
        EXPECT_EQ(blocks[4].name, "ACL");
        // Every block's checksum must match.
        for (const zptest::Block& b : blocks) EXPECT_TRUE(b.crcOk) << b.name;

        // Global state is reset so the reader starts with no earlier errors and exit code 0.
        resetProcessState();
        resetExitCode();
        ArchiveReader reader;
        ASSERT_TRUE(reader.openArchive(archive.c_str(), nullptr));
        std::vector<std::string> names;
        std::vector<std::string> contents;
        // Reads block by block until the end block or a read failure, taking data only from
        // sub-blocks.
        while (reader.readBlock() != 0 && reader.curHeadType != EndBlock) {
            if (reader.curHeadType == SubBlock) {
                GrowArray<uint8_t> data;
                ASSERT_TRUE(readSubData(reader, &data, nullptr)) << reader.subHead.name;
                // The name joins the sub-block's name with the stream name kept in its extra data;
                // the ACL's is empty, which gives "ACL ".
                names.push_back(std::string(reader.subHead.name) + " " +
                                streamName(Bytes(reader.subHead.subData.data(),
                                                 reader.subHead.subData.data() + reader.subHead.subData.size())));
                contents.push_back(std::string(data.data(), data.data() + data.size()));
            }
            reader.seekToNext();
        }
        EXPECT_EQ(names, (std::vector<std::string>{"STM :one", "STM :two", "ACL "}));
        ASSERT_EQ(contents.size(), 3u);
        EXPECT_EQ(contents[0], streamText);
        EXPECT_EQ(contents[1], streamText);
        EXPECT_EQ(contents[2].size(), 72u);
        // Exit code 0 shows nothing went wrong while reading.
        EXPECT_EQ(gProcess.exit.exitCode, 0);
    }
}
