// What zampack's folder walk collects, and what it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "file_scan.h"
#include "test_zampack_files.h"

using namespace zampack;
using zptest::TempDir;

namespace {

// Archive names, with '/' added after folders, so one list shows both the order and which entries
// are folders; the separators inside the names are backslashes.
std::vector<std::string> namesOf(const ScanResult& r) {
    std::vector<std::string> names;
    for (const ScanEntry& e : r.entries) names.push_back(e.archiveName + (e.isDirectory ? "/" : ""));
    return names;
}

}  // namespace

TEST(ZampackScan, InputsNameTheirTopLevel) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    ASSERT_TRUE(zptest::writeFile(dir / "d/f", "1"));
    ASSERT_TRUE(zptest::writeFile(dir / "g", "2"));
    // A folder input keeps its own name as the prefix, and its entry comes after its contents.
    // "d/." packs only the contents, and a file input keeps only its last component.
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> names;
    } cases[] = {
        {{dir / "d"}, {"d\\f", "d/"}},
        {{dir / "d/"}, {"d\\f", "d/"}},
        {{dir / "d/."}, {"f"}},  // "." stands for its contents
        {{dir / "d/f"}, {"f"}},
        {{dir / "g", dir / "d"}, {"g", "d\\f", "d/"}},  // command-line order kept
    };
    for (const Case& c : cases) {
        ScanResult r;
        std::string error;
        ASSERT_TRUE(scanInputs(c.inputs, r, error)) << error;
        EXPECT_EQ(namesOf(r), c.names) << c.inputs[0];
    }
}

TEST(ZampackScan, SortsByteWiseAndRecordsSizesAndReadOnly) {
    TempDir dir;
    std::string t = dir / "t";
    ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
    // Byte-wise order puts 'B' (0x42) before 'a' (0x61), 'a' before "a.txt", and the name whose
    // first byte is 0xC3 after every ASCII name.
    for (const char* n : {"c", "B", "a", "\xC3\xA4", "a.txt"}) ASSERT_TRUE(zptest::writeFile(t + "/" + n, n));
    ASSERT_EQ(chmod((t + "/a").c_str(), 0444), 0);
    ScanResult r;
    std::string error;
    ASSERT_TRUE(scanInputs({t}, r, error)) << error;
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"t\\B", "t\\a", "t\\a.txt", "t\\c",
                                                    "t\\\xC3\xA4", "t/"}));
    // Index 1 is t\a, made read-only with 0444; index 0 is t\B, left writable.
    EXPECT_TRUE(r.entries[1].readOnly);
    EXPECT_FALSE(r.entries[0].readOnly);
    // Index 2 is a.txt, whose content is its own name, so 5 bytes.
    EXPECT_EQ(r.entries[2].size, 5u);
}

TEST(ZampackScan, LinksToFilesAreFollowedAndOthersPassedOver) {
    TempDir dir;
    std::string t = dir / "t";
    ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
    ASSERT_TRUE(zptest::writeFile(t + "/real", "data"));
    ASSERT_EQ(symlink("real", (t + "/tofile").c_str()), 0);
    ASSERT_EQ(symlink(".", (t + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (t + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((t + "/pipe").c_str(), 0644), 0);
    ScanResult r;
    std::string error;
    ASSERT_TRUE(scanInputs({t}, r, error)) << error;
    // Only the link to a regular file is kept, stored under the link's own name with the target's
    // 4-byte size. The loop to '.', the dangling link and the FIFO each add one warning, three in
    // all.
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"t\\real", "t\\tofile", "t/"}));
    EXPECT_EQ(r.entries[1].size, 4u);
    EXPECT_EQ(r.warnings.size(), 3u);
}

TEST(ZampackScan, RefusesWhatCannotBeStored) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "x").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "y").c_str(), 0755), 0);
    ASSERT_TRUE(zptest::writeFile(dir / "x/same", "1"));
    ASSERT_TRUE(zptest::writeFile(dir / "y/same", "2"));
    ASSERT_TRUE(zptest::writeFile(dir / "bad\xFFname", "3"));
    std::string longName(300, 'n');
    std::string deep = dir / "deep";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    std::string p = deep;
    for (int i = 0; i < 5; i++) {
        p += "/" + longName.substr(0, 250);
        ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    }
    // The archive name is "deep" + 5 × (1 + 250) + "\f", that is 4 + 1255 + 2 = 1261 bytes.
    ASSERT_TRUE(zptest::writeFile(p + "/f", "4"));  // name over 1023 bytes in the archive
    // Names that would not come back as stored from a Windows extraction.
    ASSERT_TRUE(zptest::writeFile(dir / "back\\slash", "5"));
    ASSERT_TRUE(zptest::writeFile(dir / "__ZAM_keep.txt", "6"));
    ASSERT_EQ(mkdir((dir / "cases").c_str(), 0755), 0);
    ASSERT_TRUE(zptest::writeFile(dir / "cases/README", "7"));
    ASSERT_TRUE(zptest::writeFile(dir / "cases/readme", "8"));

    // Each list must fail with a message. The cases are: two inputs giving the same archive name,
    // a name not valid as UTF-8, a name that is too long, a missing path, an empty path, a
    // backslash in a name, the __ZAM_ name, and names that differ only in case, inside one folder
    // or across inputs.
    std::vector<std::vector<std::string>> cases = {
        {dir / "x/same", dir / "y/same"},
        {dir / "bad\xFFname"},
        {deep},
        {dir / "missing"},
        {""},
        {dir / "back\\slash"},
        {dir / "__ZAM_keep.txt"},
        {dir / "cases"},
        {dir / "x/same", dir / "x/SAME"},
    };
    // Written after the list is built but before the loop; only the last case uses it.
    ASSERT_TRUE(zptest::writeFile(dir / "x/SAME", "9"));
    for (const auto& inputs : cases) {
        ScanResult r;
        std::string error;
        EXPECT_FALSE(scanInputs(inputs, r, error)) << inputs[0];
        EXPECT_FALSE(error.empty()) << inputs[0];
    }
}

// Names Windows changes or refuses on extraction are stored, with a warning
// that names the file.
TEST(ZampackScan, WarnsOfNamesWindowsCannotUse) {
    TempDir dir;
    std::string t = dir / "t";
    ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
    const char* names[] = {"q?mark", "pipe|x", "co:lon", "trailing.", "blank ", "NUL.txt", "com1", "ctl\x01"};
    for (const char* n : names) ASSERT_TRUE(zptest::writeFile(t + "/" + n, n));
    // Near misses that must not warn: console and nul_not only begin like reserved device names,
    // and com10 has two digits.
    for (const char* n : {"fine.txt", "console", "com10", "nul_not"})
        ASSERT_TRUE(zptest::writeFile(t + "/" + n, n));
    ScanResult r;
    std::string error;
    ASSERT_TRUE(scanInputs({t}, r, error)) << error;
    // 8 warned names plus 4 near misses plus the folder itself give 13 entries.
    EXPECT_EQ(r.entries.size(), 13u);
    ASSERT_EQ(r.warnings.size(), sizeof names / sizeof names[0]);
    for (const char* n : names) {
        bool named = false;
        // A warning counts only if it starts with the file's disk path followed by a colon.
        for (const std::string& w : r.warnings) named = named || w.find(t + "/" + n + ":") == 0;
        EXPECT_TRUE(named) << n;
    }
}

// The archive being written is not packed into itself: passed over inside a
// folder, an error when named as an input.
TEST(ZampackScan, TheArchiveItselfIsNotPacked) {
    TempDir dir;
    std::string t = dir / "t";
    ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
    ASSERT_TRUE(zptest::writeFile(t + "/a.txt", "a"));
    ASSERT_TRUE(zptest::writeFile(t + "/out.zam", "an older archive"));
    ScanResult r;
    std::string error;
    // The fourth argument is the archive being written. Found inside a scanned folder, it is
    // passed over with one warning.
    ASSERT_TRUE(scanInputs({t}, r, error, t + "/out.zam")) << error;
    EXPECT_EQ(namesOf(r), (std::vector<std::string>{"t\\a.txt", "t/"}));
    ASSERT_EQ(r.warnings.size(), 1u);

    ScanResult named;
    // Named directly as an input, the archive is an error, and the message names it.
    EXPECT_FALSE(scanInputs({t + "/a.txt", t + "/out.zam"}, named, error, t + "/out.zam"));
    EXPECT_NE(error.find("out.zam"), std::string::npos) << error;
}

TEST(ZampackScan, UnreadableFolderIsAnError) {
    // Root can list a folder of mode 0, so the failure could not occur.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    std::string t = dir / "t";
    ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
    // A mode 0 folder cannot be listed; the scan must fail, and the error must name it.
    ASSERT_EQ(mkdir((t + "/closed").c_str(), 0), 0);
    ScanResult r;
    std::string error;
    EXPECT_FALSE(scanInputs({t}, r, error));
    EXPECT_NE(error.find("closed"), std::string::npos);
}
