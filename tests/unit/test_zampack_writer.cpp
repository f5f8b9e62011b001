// Archives written by zampack's ArchiveWriter, walked back byte by byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "archive_writer.h"
#include "file_scan.h"
#include "test_time_zone.h"
#include "test_zampack_files.h"

using namespace zampack;
using zptest::Block;
using zptest::TempDir;

namespace {

// Each test gets a fresh temporary directory in dir_, with the archive path out.zam inside it.
// build runs zptest::buildArchive on input paths. The failure tests drive ArchiveWriter directly,
// with a hand-made ScanEntry whose path or size disagrees with the disk.
class ZampackWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp skips the test body, so no test writes files when dir_ has
        // no path.
        ASSERT_FALSE(dir_.path().empty());
        archive_ = dir_ / "out.zam";
    }

    bool build(const std::vector<std::string>& inputs, const WriteSettings& settings) {
        // On failure lastError_ receives the writer's message, which the tests print next to their
        // assertions.
        return zptest::buildArchive(inputs, settings, archive_, &lastError_);
    }

    // start is the byte offset where the block chain begins, non-zero after an SFX module. EXPECT
    // is used instead of ASSERT because gtest's ASSERT macros only compile in functions returning
    // void, so a broken chain is reported and the blocks read so far are still returned.
    std::vector<Block> walk(size_t start = 0) {
        bool ok = false;
        std::vector<Block> blocks = zptest::walkArchive(zptest::readFile(archive_), start, ok);
        EXPECT_TRUE(ok) << "broken block chain";
        return blocks;
    }

    static void setMtime(const std::string& path, time_t seconds, long nanoseconds) {
        // Access and modification time get the same instant with nanosecond precision; flag 0
        // makes utimensat follow a symlink at path.
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // ModificationTimesUseDosTimeAndTheExtendedFraction expects the UTC wall-clock fields of its
    // timestamp, so the zone is given as UTC here. As the first member it is constructed before
    // and destroyed after dir_.
    ScopedTimeZone zone_{"UTC"};
    TempDir dir_;
    std::string archive_;
    // One test also searches this message for "not an archive".
    std::string lastError_;
};

std::string text(const zptest::Bytes& b) { return std::string(b.begin(), b.end()); }

// Files in `dir` whose names start with `prefix` (the archive's temporary
// files are named ARCHIVE.XXXXXX).
std::vector<std::string> filesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> found;
    // A directory that cannot be opened gives an empty list. readdir also yields . and .., which
    // neither prefix used here matches.
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

// The explicit length keeps the final \x00 byte, where the const char* constructor would stop. The
// tests use these seven bytes as the marker that makes a file count as an archive, or a module
// unusable.
const std::string kSignatureText("Zam!\x1A\x07\x00", 7);

}  // namespace

// Folder entries follow their contents (the extractor then sets the folder
// times after the files inside were written); names are sorted byte-wise.
TEST_F(ZampackWriter, StoresATreeInOrderWithNamesSizesAttributesAndCrcs) {
    std::string top = dir_ / "top";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/empty").c_str(), 0755), 0);
    // These name bytes are not ASCII, and this is the only entry expected to carry flag 0x0200.
    ASSERT_TRUE(zptest::writeFile(top + "/sub/gr\xC3\xBC\xC3\x9F" "e.txt", "hello"));
    ASSERT_TRUE(zptest::writeFile(top + "/b.txt", "some text\n"));
    ASSERT_TRUE(zptest::writeFile(top + "/empty.txt", ""));
    ASSERT_TRUE(zptest::writeFile(top + "/ro.txt", "read only"));
    // With mode 0444 the expected attributes of ro.txt differ from the other files only in the low
    // bit: 0x21 against 0x20.
    ASSERT_EQ(chmod((top + "/ro.txt").c_str(), 0444), 0);

    WriteSettings settings;
    ASSERT_TRUE(build({top}, settings)) << lastError_;
    std::vector<Block> blocks = walk();

    struct Expected {
        const char* name;
        bool folder;
        const char* content;
        uint32_t attributes;
        bool wide;
    } expected[] = {
        {"top\\b.txt", false, "some text\n", 0x20, false},
        {"top\\empty", true, "", 0x10, false},
        {"top\\empty.txt", false, "", 0x20, false},
        {"top\\ro.txt", false, "read only", 0x21, false},
        {"top\\sub\\gr\xC3\xBC\xC3\x9F" "e.txt", false, "hello", 0x20, true},
        {"top\\sub", true, "", 0x10, false},
        {"top", true, "", 0x10, false},
    };
    const size_t n = sizeof expected / sizeof expected[0];
    // There is one block before the entries and one after them, so seven entries make nine blocks.
    ASSERT_EQ(blocks.size(), n + 2);
    EXPECT_EQ(blocks[0].type, 0x73);
    EXPECT_EQ(blocks[0].headSize, 13);
    EXPECT_EQ(blocks[0].flags, 0);
    EXPECT_EQ(blocks.back().type, 0x7B);
    for (size_t i = 0; i < n; i++) {
        const Block& b = blocks[i + 1];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(b.type, 0x74);
        EXPECT_TRUE(b.crcOk);
        EXPECT_EQ(b.name, e.name);
        // A folder needs all three bits of 0xE0 set, not just one of them.
        EXPECT_EQ((b.flags & 0xE0) == 0xE0, e.folder);
        EXPECT_EQ((b.flags & 0x0200) != 0, e.wide);
        EXPECT_EQ(b.flags & 0x0010, 0);  // not solid
        EXPECT_EQ(b.attributes, e.attributes);
        EXPECT_EQ(b.hostOs, 2);
        // Default settings give 0x30, the same method IncompressibleFilesAreStored expects for
        // data kept as it is, so the data compared below is the file's own bytes.
        EXPECT_EQ(b.method, 0x30);
        EXPECT_EQ(text(b.data), e.content);
        EXPECT_EQ(b.unpSize, std::string(e.content).size());
        // Folders carry no data and a data CRC of zero.
        EXPECT_EQ(b.dataCrc, e.folder ? 0u : zptest::crcOf(b.data.data(), b.data.size()));
    }
    // The loop above skipped the first and last blocks; this also checks their header CRCs.
    for (const Block& b : blocks) EXPECT_TRUE(b.crcOk) << int(b.type);
}

TEST_F(ZampackWriter, ModificationTimesUseDosTimeAndTheExtendedFraction) {
    std::string f = dir_ / "t.txt";
    ASSERT_TRUE(zptest::writeFile(f, "x"));
    // 2021-06-15 12:30:45.1234567 UTC
    setMtime(f, 1623760245, 123456789);
    WriteSettings settings;
    ASSERT_TRUE(build({f}, settings)) << lastError_;
    std::vector<Block> blocks = walk();
    ASSERT_EQ(blocks.size(), 3u);
    const Block& b = blocks[1];
    // The fields are packed as year minus 1980, month, day, hour, minute and seconds divided by 2.
    // So 41 is 2021 - 1980 and 22 is 45 / 2 rounded down, which loses the odd second that the
    // extended field has to carry.
    EXPECT_EQ(b.dosTime, (41u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 22u);
    // The extended bytes are only checked with flag 0x1000 set. 123456789 ns is kept in 100 ns
    // units as 1234567, dropping the last 89 ns. Its three bytes follow least significant first.
    ASSERT_NE(b.flags & 0x1000, 0);
    // Group 0xF: present, odd second, three fraction bytes; 1234567 = 0x12D687.
    EXPECT_EQ(b.afterName, (zptest::Bytes{0x00, 0xF0, 0x87, 0xD6, 0x12}));
}

TEST_F(ZampackWriter, SfxModuleComesFirstAndTheArchiveStartsRightAfterIt) {
    std::string module = dir_ / "module.sfx";
    std::string moduleBytes;
    // These varied bytes make a module that is shifted or reordered fail the prefix comparison
    // below.
    for (int i = 0; i < 5000; i++) moduleBytes.push_back(char(i * 7 + 3));
    ASSERT_TRUE(zptest::writeFile(module, moduleBytes));
    std::string f = dir_ / "a.txt";
    ASSERT_TRUE(zptest::writeFile(f, "payload"));

    WriteSettings settings;
    settings.sfxModule = module;
    ASSERT_TRUE(build({f}, settings)) << lastError_;
    zptest::Bytes file = zptest::readFile(archive_);
    ASSERT_GT(file.size(), moduleBytes.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + moduleBytes.size()), moduleBytes);
    // The block chain must begin at the first byte after the module, with nothing in between.
    std::vector<Block> blocks = walk(moduleBytes.size());
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(text(blocks[1].data), "payload");
}

// Every refusal leaves neither ARCHIVE nor a temporary file, and an ARCHIVE
// that was there before stays as it was.
TEST_F(ZampackWriter, FailedRunsLeaveNoArchiveBehind) {
    std::string f = dir_ / "a.txt";
    ASSERT_TRUE(zptest::writeFile(f, "payload"));
    const std::string& signature = kSignatureText;
    // This stands as ARCHIVE in the existed runs. It starts with the signature, so it is a file
    // the writer would be allowed to replace, which shows that a failed run leaves even such a
    // file untouched.
    const std::string oldArchive = signature + "old archive";
    // "module too large" is one byte over the size that ModuleOfTheLargestAllowedSizeIsAccepted
    // shows is accepted. The signature case hides the marker after other bytes. "input vanished"
    // names gone.txt, which is never created.
    struct Case {
        const char* what;
        std::string module;  // written to module.sfx when not empty
        bool missingInput;
    } cases[] = {
        {"module too large", std::string(0x7FFF1, 'M'), false},
        {"module holds a signature", "MZ" + std::string(100, 'x') + signature + "tail", false},
        {"module too short", "MZ", false},
        {"input vanished", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool existed : {false, true}) {
            // Each pass starts without ARCHIVE, so a file left over from the previous pass cannot
            // satisfy the checks.
            zptest::TempDir::removeTree(archive_);
            if (existed) ASSERT_TRUE(zptest::writeFile(archive_, oldArchive));
            WriteSettings settings;
            if (!c.module.empty()) {
                settings.sfxModule = dir_ / "module.sfx";
                ASSERT_TRUE(zptest::writeFile(settings.sfxModule, c.module));
            }
            ScanEntry entry;
            // The entry is built by hand so the missing path reaches add without a scan. Its size
            // of 7 matches "payload", so in the other cases only the module can make the run fail.
            entry.diskPath = c.missingInput ? dir_ / "gone.txt" : f;
            entry.archiveName = "a.txt";
            entry.size = 7;
            {
                // The scope ends the writer before the checks below, so cleanup done by its
                // destructor counts. The && chain stops at the first step that fails.
                ArchiveWriter writer(settings);
                bool ok = writer.begin(archive_) && writer.add(entry) && writer.finish();
                EXPECT_FALSE(ok);
                EXPECT_FALSE(writer.error().empty());
            }
            // The prefix ends in a dot, so ARCHIVE itself (out.zam) is not counted, only names
            // built from it.
            EXPECT_EQ(filesStartingWith(dir_.path(), "out.zam.").size(), 0u);
            if (existed) {
                EXPECT_EQ(text(zptest::readFile(archive_)), oldArchive);
            } else {
                EXPECT_FALSE(zptest::exists(archive_));
            }
        }
    }
}

TEST_F(ZampackWriter, ModuleOfTheLargestAllowedSizeIsAccepted) {
    std::string module = dir_ / "module.sfx";
    // 0x7FFF0 bytes is one less than the module refused in FailedRunsLeaveNoArchiveBehind. walk
    // checks that the archive begins right after it.
    ASSERT_TRUE(zptest::writeFile(module, std::string(0x7FFF0, 'M')));
    std::string f = dir_ / "a.txt";
    ASSERT_TRUE(zptest::writeFile(f, "payload"));
    WriteSettings settings;
    settings.sfxModule = module;
    ASSERT_TRUE(build({f}, settings)) << lastError_;
    walk(0x7FFF0);
}

TEST_F(ZampackWriter, FileThatChangedSizeSinceTheScanIsAnError) {
    std::string f = dir_ / "a.txt";
    // The file holds 19 bytes, but the entry below claims 5.
    ASSERT_TRUE(zptest::writeFile(f, "longer than scanned"));
    // Levels 0 and 3 both have to notice the mismatch.
    for (int level : {0, 3}) {
        ScanEntry entry;
        entry.diskPath = f;
        entry.archiveName = "a.txt";
        entry.size = 5;
        WriteSettings settings;
        settings.level = level;
        ArchiveWriter writer(settings);
        EXPECT_TRUE(writer.begin(archive_));
        EXPECT_FALSE(writer.add(entry)) << level;
        EXPECT_EQ(writer.error(), f + " changed while it was read");
    }
    // Each writer was dropped without finish, and none may leave a temporary file behind.
    EXPECT_EQ(filesStartingWith(dir_.path(), "out.zam.").size(), 0u);
}

// An existing ARCHIVE is replaced when it is an archive or empty; any other
// file (an input named first by mistake, say) is left alone. Files that
// happen to carry the names of temporary files are never touched.
TEST_F(ZampackWriter, ReplacesOnlyArchivesAndTouchesNothingElse) {
    std::string f = dir_ / "a.txt";
    ASSERT_TRUE(zptest::writeFile(f, "payload"));
    ASSERT_TRUE(zptest::writeFile(dir_ / "victim", "victim"));
    // A regular file whose name looks temporary, and which must survive every run.
    ASSERT_TRUE(zptest::writeFile(dir_ / "out.zam.tmp", "user data"));
    // This symlink is named exactly like the ARCHIVE.XXXXXX pattern and points at victim. A writer
    // that opened this name would change victim, which the last line checks.
    ASSERT_EQ(symlink((dir_ / "victim").c_str(), (dir_ / "out.zam.XXXXXX").c_str()), 0);
    // A file with the signature after 5000 other bytes still counts as an archive, and an empty
    // file is replaced too. Only the text without the signature is refused, with a message
    // containing "not an archive".
    struct Case {
        const char* what;
        std::string existing;  // "-": no file
        bool replaced;
    } cases[] = {
        {"no file", "-", true},
        {"an archive", kSignatureText + "old", true},
        {"a program with an archive", std::string(5000, 'M') + kSignatureText + "old", true},
        {"an empty file", "", true},
        {"a text file", "notes, not an archive", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A missing ARCHIVE is fine here; the "-" case relies on it.
        unlink(archive_.c_str());
        if (c.existing != "-") ASSERT_TRUE(zptest::writeFile(archive_, c.existing));
        bool ok = build({f}, WriteSettings());
        EXPECT_EQ(ok, c.replaced) << lastError_;
        if (c.replaced) {
            walk();
        } else {
            EXPECT_EQ(text(zptest::readFile(archive_)), c.existing);
            EXPECT_NE(lastError_.find("not an archive"), std::string::npos) << lastError_;
        }
        // Exactly the two planted files remain: the writer neither removed them nor left a
        // temporary file of its own.
        EXPECT_EQ(filesStartingWith(dir_.path(), "out.zam.").size(), 2u);
    }
    EXPECT_EQ(text(zptest::readFile(dir_ / "out.zam.tmp")), "user data");
    EXPECT_EQ(text(zptest::readFile(dir_ / "victim")), "victim");
}

// The archive gets the permissions of any new file, and a run ended by a
// signal takes its temporary file with it.
TEST_F(ZampackWriter, TemporaryFile) {
    std::string f = dir_ / "a.txt";
    ASSERT_TRUE(zptest::writeFile(f, "payload"));
    // With umask 022 a new file gets 0666 & ~022 = 0644. The old mask is restored right after the
    // build.
    mode_t mask = umask(022);
    ASSERT_TRUE(build({f}, WriteSettings())) << lastError_;
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(archive_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // Flushing before fork stops output buffered in this process from being written a second
        // time by the child.
        std::fflush(nullptr);
        pid_t pid = fork();
        // The child leaves through _exit, skipping gtest and static destructors. Exit code 1 means
        // begin failed; 2 means raise returned instead of ending the process.
        if (pid == 0) {
            ArchiveWriter writer{WriteSettings()};
            if (!writer.begin(dir_ / "killed.zam")) _exit(1);
            raise(signalNumber);
            _exit(2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // To pass, the child must die of the very signal it raised and leave no killed.zam file.
        // So the writer has to remove its temporary file and still let the signal end the process.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(filesStartingWith(dir_.path(), "killed.zam").size(), 0u) << signalNumber;
    }
}

TEST_F(ZampackWriter, CommentIsAnAnsiSubBlockRightAfterTheMainBlock) {
    std::string f = dir_ / "a.txt";
    ASSERT_TRUE(zptest::writeFile(f, "payload"));
    WriteSettings settings;
    settings.hasComment = true;
    // The text has CR LF line ends and a byte above 0x7F that is not valid UTF-8. The block data
    // must equal these bytes exactly.
    settings.comment = "Title=Setup\r\nText=caf\xE9\r\n";
    ASSERT_TRUE(build({f}, settings)) << lastError_;
    std::vector<Block> blocks = walk();
    // The four blocks are the first block, the comment, the file and the closing block.
    ASSERT_EQ(blocks.size(), 4u);
    const Block& c = blocks[1];
    EXPECT_EQ(c.type, 0x7A);
    EXPECT_TRUE(c.crcOk);
    EXPECT_EQ(c.name, "CMT");
    EXPECT_EQ(c.attributes & 1, 0u);
    EXPECT_EQ(c.method, 0x30);
    EXPECT_EQ(text(c.data), settings.comment);
    EXPECT_EQ(c.dataCrc, zptest::crcOf(c.data.data(), c.data.size()));
    EXPECT_TRUE(c.afterName.empty());  // nothing that the reader would take as sub-data
    EXPECT_EQ(blocks[2].name, "a.txt");
}

TEST_F(ZampackWriter, SolidArchiveFlagsTheMainBlockAndEveryFileAfterTheFirst) {
    std::string top = dir_ / "s";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    for (const char* name : {"1", "2", "3"}) ASSERT_TRUE(zptest::writeFile(top + "/" + name, name));
    WriteSettings settings;
    settings.solid = true;
    ASSERT_TRUE(build({top}, settings)) << lastError_;
    std::vector<Block> blocks = walk();
    // The six blocks are the first block, three files, the folder s after its contents, and the
    // closing block.
    ASSERT_EQ(blocks.size(), 6u);
    // Flag 0x0008 on the first block marks the whole archive as solid. Only files after the first
    // carry 0x0010.
    EXPECT_EQ(blocks[0].flags & 0x0008, 0x0008);
    EXPECT_EQ(blocks[1].flags & 0x0010, 0);
    EXPECT_EQ(blocks[2].flags & 0x0010, 0x0010);
    EXPECT_EQ(blocks[3].flags & 0x0010, 0x0010);
    EXPECT_EQ(blocks[4].flags & 0xE0, 0xE0);  // the folder
    EXPECT_TRUE(blocks[1].crcOk && blocks[2].crcOk && blocks[3].crcOk);
}

// Outside a solid stream, data the compressor cannot shrink is stored.
TEST_F(ZampackWriter, IncompressibleFilesAreStored) {
    std::string f = dir_ / "random.bin";
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        // This linear congruential generator with a fixed seed gives repeatable noise. The top
        // byte is used because the low bits of such a generator repeat with short periods.
        x = x * 1103515245u + 12345u;
        noise.push_back(char(x >> 24));
    }
    ASSERT_TRUE(zptest::writeFile(f, noise));
    WriteSettings settings;
    settings.level = 3;
    ASSERT_TRUE(build({f}, settings)) << lastError_;
    std::vector<Block> blocks = walk();
    ASSERT_EQ(blocks.size(), 3u);
    // Level 3 was asked for, yet the method is 0x30, as with default settings, and the raw bytes
    // are in the block.
    EXPECT_EQ(blocks[1].method, 0x30);
    EXPECT_EQ(text(blocks[1].data), noise);
    EXPECT_EQ(blocks[1].dataCrc, zptest::crcOf(blocks[1].data.data(), blocks[1].data.size()));
}

TEST_F(ZampackWriter, CompressibleFilesArePackedWithTheLevelsMethod) {
    std::string f = dir_ / "text.txt";
    std::string content;
    // 17 distinct lines repeated to 2000 lines, so the packed size has to come out smaller.
    for (int i = 0; i < 2000; i++) content += "line " + std::to_string(i % 17) + " of the text\n";
    ASSERT_TRUE(zptest::writeFile(f, content));
    WriteSettings settings;
    settings.level = 4;
    ASSERT_TRUE(build({f}, settings)) << lastError_;
    std::vector<Block> blocks = walk();
    ASSERT_EQ(blocks.size(), 3u);
    const Block& b = blocks[1];
    // In both tests that pack, the method is 0x30 plus the level: 4 gives 0x34 here, and 3 gives
    // 0x33 in SolidStreamKeepsEveryFilePacked.
    EXPECT_EQ(b.method, 0x34);
    EXPECT_EQ(b.unpVersion, 29);
    EXPECT_EQ(b.unpSize, content.size());
    EXPECT_LT(b.packSize, content.size());
    // The CRC covers the unpacked content, not the packed bytes stored in the block.
    EXPECT_EQ(b.dataCrc, zptest::crcOf(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
}

TEST_F(ZampackWriter, SameInputsGiveTheSameBytes) {
    std::string top = dir_ / "t";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    // The files are created in reverse order, so the archive order cannot come from creation or
    // directory order.
    for (const char* name : {"z", "m", "a"}) ASSERT_TRUE(zptest::writeFile(top + "/" + name, name));
    WriteSettings settings;
    settings.level = 2;
    settings.hasComment = true;
    settings.comment = "Silent=1\n";
    ASSERT_TRUE(build({top}, settings)) << lastError_;
    zptest::Bytes first = zptest::readFile(archive_);
    ASSERT_TRUE(build({top}, settings)) << lastError_;
    // Two runs over unchanged inputs and settings must produce identical bytes, comment included.
    EXPECT_EQ(zptest::readFile(archive_), first);
}

// Inside a solid stream every later file depends on the earlier ones, so a
// file stays packed even when packing did not make it smaller.
TEST_F(ZampackWriter, SolidStreamKeepsEveryFilePacked) {
    std::string top = dir_ / "s";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    std::string first;
    // 1.txt and 3.txt hold the same 300 repeated lines.
    for (int i = 0; i < 300; i++) first += "the same words again and again\n";
    std::string noise;
    uint32_t x = 99;
    for (int i = 0; i < 40; i++) {
        x = x * 1103515245u + 12345u;
        noise.push_back(char(x >> 24));
    }
    ASSERT_TRUE(zptest::writeFile(top + "/1.txt", first));
    // These 40 bytes of noise are what packing cannot shrink, which outside a solid stream would
    // leave the file stored.
    ASSERT_TRUE(zptest::writeFile(top + "/2.bin", noise));
    ASSERT_TRUE(zptest::writeFile(top + "/3.txt", first));
    WriteSettings settings;
    settings.level = 3;
    settings.solid = true;
    ASSERT_TRUE(build({top}, settings)) << lastError_;
    std::vector<Block> blocks = walk();
    ASSERT_EQ(blocks.size(), 6u);
    for (int i = 1; i <= 3; i++) {
        SCOPED_TRACE(blocks[i].name);
        EXPECT_EQ(blocks[i].method, 0x33);
        EXPECT_EQ(blocks[i].unpVersion, 29);
        EXPECT_EQ(blocks[i].flags & 0x0010, i == 1 ? 0 : 0x0010);
    }
    EXPECT_LT(blocks[3].packSize, blocks[1].packSize);  // the repeat refers to file 1
}
