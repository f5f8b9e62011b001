// Archives split into volumes by zampack: the heads of every volume, the
// names of the volumes, the cuts at every volume size (extracted again with
// the module's code), and what is refused; a failed or interrupted run
// leaves no volume behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "options.h"
#include "test_extract_support.h"
#include "test_zampack_files.h"

using namespace zampack;
using zptest::Block;
using zptest::Bytes;
using zptest::TempDir;

namespace {

// Sorted names in dir, skipping any that start with a dot, which also drops '.' and '..'. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A linear congruential step per byte, taking bits 23 to 30 of the state, so the same n and seed
// always give the same bytes.
std::string pseudoRandom(size_t n, uint32_t seed) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s.push_back(char(seed >> 23));
    }
    return s;
}

// The tree the volume tests pack: empty, one-byte and two-byte files, text
// and data that does not compress.
std::map<std::string, std::string> sampleFiles() {
    std::string text;
    for (int i = 0; i < 12; i++) text += "line " + std::to_string(i) + " of some text\n";
    // Sizes are 0, 1 and 2 bytes, then text of 10 × 20 + 2 × 21 = 242 bytes, 700 pseudo-random
    // bytes, and 246 bytes for the text plus "tail".
    return {{"a", ""}, {"b", "1"}, {"c", "22"}, {"d", text}, {"e", pseudoRandom(700, 7)}, {"f", text + "tail"}};
}

void writeTree(const std::string& top, const std::map<std::string, std::string>& files) {
    // The mkdir result is ignored. An ASSERT failing in this void function returns only from here,
    // so callers go on.
    mkdir(top.c_str(), 0755);
    for (const auto& f : files) ASSERT_TRUE(zptest::writeFile(top + "/" + f.first, f.second));
}

uint32_t crcOf(const std::string& s) { return zptest::crcOf(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// One volume read back: its blocks and the volume number of its end block.
struct Volume {
    std::vector<Block> blocks;
    size_t size = 0;
    // Zero unless the end block is long enough to hold the number.
    uint32_t endNumber = 0;
};

// start is the offset of the first head: the module's size for an installer's first volume,
// otherwise 0.
Volume readVolume(const std::string& path, size_t start) {
    Volume v;
    Bytes file = zptest::readFile(path);
    v.size = file.size();
    bool ok = false;
    v.blocks = zptest::walkArchive(file, start, ok);
    EXPECT_TRUE(ok) << path;
    // The two-byte number at offset 7 is read only if the last block has the end type and a head
    // of at least 9 bytes.
    if (ok && !v.blocks.empty() && v.blocks.back().type == 0x7B && v.blocks.back().headSize >= 9)
        v.endNumber = zptest::le16(file, v.blocks.back().pos + 7);
    return v;
}

}  // namespace

TEST(ZampackVolumes, EveryVolumeCarriesTheHeadsTheFormatWants) {
    struct Case {
        const char* what;
        bool numbered, solid, sfx;
        int level;
        const char* archive;
        std::vector<std::string> names;
    } cases[] = {
        {"stored, extension names", false, false, false, 0, "out.zam", {"out.zam", "out.z00", "out.z01"}},
        {"solid, numbered names", true, true, false, 3, "out.zam", {"out.part1.zam", "out.part2.zam"}},
        {"installer, extension names", false, false, true, 0, "setup.exe", {"setup.exe", "setup.z00", "setup.z01"}},
        {"installer, numbered names", true, false, true, 0, "setup.exe",
         {"setup.part1.exe", "setup.part2.zam", "setup.part3.zam"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::map<std::string, std::string> files = sampleFiles();
        writeTree(dir / "v", files);
        const std::string module(100, 'M');
        WriteSettings settings;
        settings.level = c.level;
        settings.solid = c.solid;
        settings.numbered = c.numbered;
        settings.volumeSize = 700;
        if (c.sfx) {
            settings.sfxModule = dir / "module.sfx";
            ASSERT_TRUE(zptest::writeFile(settings.sfxModule, module));
        }
        std::string error;
        mkdir((dir / "out").c_str(), 0755);
        ASSERT_TRUE(zptest::buildArchive({dir / "v"}, settings, dir / "out/" + c.archive, &error)) << error;
        std::vector<std::string> expectedNames(c.names.begin(), c.names.end());
        // filesIn returns sorted names, while c.names keeps volume order for the reading loop
        // below.
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(filesIn(dir / "out"), expectedNames);

        std::map<std::string, std::string> packed;  // name -> parts joined
        for (size_t i = 0; i < c.names.size(); i++) {
            SCOPED_TRACE(c.names[i]);
            const bool first = i == 0, last = i + 1 == c.names.size();
            Volume v = readVolume(dir / "out/" + c.names[i], first && c.sfx ? module.size() : 0);
            ASSERT_GE(v.blocks.size(), 3u);
            // No volume, the first included, may exceed the 700-byte volume size.
            EXPECT_LE(v.size, settings.volumeSize);
            const Block& main = v.blocks.front();
            // Every main head sets MainVolume; only volume 0 adds MainFirstVolume, and the
            // numbering and solid flags follow the settings.
            EXPECT_EQ(main.flags, uint16_t(MainVolume | (first ? MainFirstVolume : 0) |
                                           (c.numbered ? MainNewNumbering : 0) | (c.solid ? MainSolid : 0)));
            const Block& end = v.blocks.back();
            EXPECT_EQ(end.type, 0x7B);
            // Every end block but the last announces a next volume, and each carries its own index
            // counted from 0.
            EXPECT_EQ(end.flags, uint16_t(EndVolumeNumber | (last ? 0 : EndNextVolume)));
            EXPECT_EQ(v.endNumber, i);
            // Skips the main head at the front and the end block at the back.
            for (size_t k = 1; k + 1 < v.blocks.size(); k++) {
                const Block& b = v.blocks[k];
                EXPECT_TRUE(b.crcOk);
                // Drops the "v\" prefix; the entry for the folder v itself, like any block not of
                // type 0x74, is skipped.
                const std::string name = b.name.substr(b.name.find('\\') + 1);
                if (b.type != 0x74 || name == "v") continue;
                const std::string part(b.data.begin(), b.data.end());
                const bool before = (b.flags & SplitBefore) != 0, after = (b.flags & SplitAfter) != 0;
                // A part marked as split before must follow an earlier part of the same file, and
                // a file's first part must not carry that flag.
                EXPECT_EQ(before, packed.count(name) != 0) << name;
                EXPECT_EQ(b.unpSize, files.at(name).size()) << name << ": the full size in every part";
                // A part that goes on carries the CRC of its own bytes; the last or only part
                // carries the CRC of the whole file.
                if (after) {
                    EXPECT_EQ(k + 2, v.blocks.size()) << name << ": a part that goes on ends the volume";
                    EXPECT_EQ(b.dataCrc, crcOf(part)) << name << ": the part's own CRC";
                    EXPECT_FALSE(part.empty());
                } else {
                    EXPECT_EQ(b.dataCrc, crcOf(files.at(name))) << name << ": the file's CRC";
                }
                packed[name] += part;
            }
        }
        EXPECT_EQ(packed.size(), files.size());
        // Only stored archives hold the file bytes as they are, so joined parts are compared only
        // at level 0.
        if (c.level == 0)
            for (const auto& f : files) EXPECT_EQ(packed[f.first], f.second) << f.first;
    }
}

TEST(ZampackVolumes, EveryVolumeSizeRoundTrips) {
    // Sizes from about the smallest that can hold a head up (still small
    // enough for the extension names): heads move to the next volume when
    // they do not fit, parts of one byte occur, files end exactly where a
    // volume does. The module's own extraction gets every file back.
    testx::ScopedInterface scoped;
    testx::ScratchFolder scratch;
    const std::map<std::string, std::string> files = sampleFiles();
    writeTree(scratch / "v", files);
    int oneBytePart = 0, fileEndsWithVolume = 0, headMoved = 0, built = 0;
    struct Mode {
        int level;
        bool solid, numbered;
        int step;
        uint64_t last;
    } modes[] = {{0, false, false, 2, 400}, {3, false, true, 23, 900}, {5, true, false, 19, 900}};
    for (const Mode& mode : modes) {
        for (uint64_t size = 96; size <= mode.last; size += uint64_t(mode.step)) {
            SCOPED_TRACE(size);
            // Clears the volumes and the extraction of the previous size.
            TempDir::removeTree(scratch / "vol");
            TempDir::removeTree(scratch / "out");
            mkdir((scratch / "vol").c_str(), 0755);
            WriteSettings settings;
            settings.level = mode.level;
            settings.solid = mode.solid;
            settings.numbered = mode.numbered;
            settings.volumeSize = size;
            std::string error;
            const std::string first = scratch / (mode.numbered ? "vol/x.part1.zam" : "vol/x.zam");
            if (!zptest::buildArchive({scratch / "v"}, settings, first, &error)) {
                // A size too small must be refused with "too small" and must leave no volume
                // behind.
                EXPECT_NE(error.find("too small"), std::string::npos) << error;
                EXPECT_TRUE(filesIn(scratch / "vol").empty());
                continue;
            }
            built++;
            const std::vector<std::string> names = filesIn(scratch / "vol");
            for (size_t i = 0; i < names.size(); i++) {
                Volume v = readVolume(scratch / "vol/" + names[i], 0);
                ASSERT_LE(v.size, size);
                const bool last = (v.blocks.back().flags & EndNextVolume) == 0;
                // A volume that is not the last but ends short of the size means the next head did
                // not fit and moved to the next volume.
                if (!last && v.size < size) headMoved++;
                for (const Block& b : v.blocks) {
                    if (b.type != 0x74) continue;
                    if ((b.flags & (SplitBefore | SplitAfter)) && b.data.size() == 1) oneBytePart++;
                    // A file ends exactly where the volume does when its head and packed data end
                    // 9 bytes before the size, those 9 bytes holding the end block.
                    if (!last && !(b.flags & SplitAfter) && b.packSize > 0 && v.size == size &&
                        b.pos + b.headSize + b.packSize + 9 == size)
                        fileEndsWithVolume++;
                }
            }
            // Extracts with the module's own code from the first volume, and prints all collected
            // errors on failure.
            ASSERT_EQ(testx::extractFileInto(scratch, first), 0) << scoped.ui.allErrors();
            for (const auto& f : files) ASSERT_EQ(testx::readFile(scratch / ("out/v/" + f.first)), f.second) << f.first;
            // Clears the errors so the next size's failure message shows only its own errors.
            scoped.ui.errors.clear();
        }
    }
    EXPECT_GT(built, 200);
    EXPECT_GT(oneBytePart, 0);
    EXPECT_GT(fileEndsWithVolume, 0);
    EXPECT_GT(headMoved, 0);
}

TEST(ZampackVolumes, RefusedLayoutsLeaveNothingBehind) {
    struct Case {
        const char* what;
        uint64_t volumeSize;
        std::string name;      // of the one input file
        size_t contentSize;
        bool sfx;
        bool comment;
        const char* message;
    } cases[] = {
        {"a head larger than a volume", 100, std::string(80, 'n'), 10, false, false, "too small for the"},
        {"the module fills the first volume", 1020, "a", 10, true, false, "leaves no room"},
        {"the comment does not fit the first volume", 200, "a", 10, false, true, "comment does not fit"},
        // Extension names run from .z99 to .{00, .|00: Windows refuses '|'.
        {"more volumes than extension names", 64, "a", 1000, false, false, "Windows cannot use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        mkdir((dir / "out").c_str(), 0755);
        const std::string input = dir / c.name;
        ASSERT_TRUE(zptest::writeFile(input, pseudoRandom(c.contentSize, 1)));
        // An even second without a fraction: no extended time in the head.
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
        WriteSettings settings;
        settings.volumeSize = c.volumeSize;
        if (c.sfx) {
            settings.sfxModule = dir / "module.sfx";
            ASSERT_TRUE(zptest::writeFile(settings.sfxModule, std::string(1000, 'M')));
        }
        if (c.comment) {
            settings.hasComment = true;
            settings.comment = std::string(300, 'c');
        }
        std::string error;
        EXPECT_FALSE(zptest::buildArchive({input}, settings, dir / "out/x.zam", &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused layout must leave the output folder empty.
        EXPECT_TRUE(filesIn(dir / "out").empty());
    }
}

TEST(ZampackVolumes, AVolumeNameTakenByAnotherFileStopsTheRun) {
    TempDir dir;
    mkdir((dir / "out").c_str(), 0755);
    ASSERT_TRUE(zptest::writeFile(dir / "in.bin", pseudoRandom(3000, 2)));
    // x.z01 is the name the second volume needs, held here by a file that is not an archive.
    ASSERT_TRUE(zptest::writeFile(dir / "out/x.z01", "notes, not an archive"));
    ASSERT_TRUE(zptest::writeFile(dir / "out/x.zam", "Zam!\x1A\x07" + std::string(1, '\0') + "old"));
    WriteSettings settings;
    settings.volumeSize = 1000;
    std::string error;
    EXPECT_FALSE(zptest::buildArchive({dir / "in.bin"}, settings, dir / "out/x.zam", &error));
    EXPECT_NE(error.find("x.z01 exists and is not an archive"), std::string::npos) << error;
    EXPECT_EQ(filesIn(dir / "out"), (std::vector<std::string>{"x.z01", "x.zam"}));
    // x.zam keeps its 10 bytes: the refused run does not replace it.
    EXPECT_EQ(zptest::readFile(dir / "out/x.zam").size(), 10u) << "the old archive stays as it was";
}

TEST(ZampackVolumes, SignalTakesEveryVolumeWithIt) {
    TempDir dir;
    ASSERT_TRUE(zptest::writeFile(dir / "in.bin", pseudoRandom(5000, 3)));
    ScanEntry entry;
    entry.diskPath = dir / "in.bin";
    entry.archiveName = "in.bin";
    entry.size = 5000;
    // Flushes stdio before fork, so buffered output is not written again by the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        WriteSettings settings;
        settings.volumeSize = 1000;
        ArchiveWriter writer(settings);
        // 5000 bytes at 1000 per volume, so volumes exist on disk before the signal is raised.
        // _exit keeps the child from running gtest's exit handlers.
        if (!writer.begin(dir / "killed.zam") || !writer.add(entry)) _exit(1);
        raise(SIGTERM);
        _exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // Only the input is left; every volume file written by the child is gone.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"in.bin"});
}

TEST(ZampackVolumes, FirstVolumeName) {
    const struct {
        const char* archive;
        bool numbered;
        const char* first;
    } cases[] = {
        {"setup.exe", false, "setup.exe"},
        {"setup.exe", true, "setup.part1.exe"},
        {"dir.v2/setup.exe", true, "dir.v2/setup.part1.exe"},
        {"data", true, "data.part1"},
        {".hidden", true, ".hidden.part1"},
        {"disk7.zam", true, "disk7.zam"},
        {"setup.part1.exe", true, "setup.part1.exe"},
    };
    // "dir.v2" is not taken for an extension, and a name without an extension, ".hidden" included,
    // gets ".part1" appended. "disk7.zam" and "setup.part1.exe" come back unchanged.
    for (const auto& c : cases) EXPECT_EQ(firstVolumeName(c.archive, c.numbered), c.first) << c.archive;
}
