// Listing the files that match a mask, and describing one file by name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/find_file.h"
#include "test_temp_folder.h"

namespace {

// Each test gets a fresh TempFolder holding a.txt (5 bytes), b.TXT (empty), c.doc and the folder
// sub, so expected listings can name every entry.
class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With TZ set to UTC the broken-down modification time checked below does not depend on
        // the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
        TempFolder::write(dir / "a.txt", "12345");
        TempFolder::write(dir / "b.TXT", "");
        TempFolder::write(dir / "c.doc", "x");
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    }
    std::vector<std::string> list(const std::string& mask) {
        FindFile finder;
        finder.setMask(mask.c_str());
        std::vector<std::string> names;
        FindData fd;
        while (finder.next(fd)) names.push_back(fd.name);
        // The call that ends the walk must have returned false without setting error, so a clean
        // end is told apart from a failed read.
        EXPECT_FALSE(fd.error) << mask;
        // Sorted because the order of entries in a folder is not fixed.
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder dir;
};

TEST_F(FindFileTest, ListsMatchesWithTheMasksFolderInFront) {
    std::string d = dir.path() + "/";
    // b.TXT is listed under *.txt, so the mask matches regardless of letter case.
    EXPECT_EQ(list(d + "*.txt"), (std::vector<std::string>{d + "a.txt", d + "b.TXT"}));
    EXPECT_EQ(list(d + "*"), (std::vector<std::string>{d + "a.txt", d + "b.TXT", d + "c.doc", d + "sub"}))
        << "'.' and '..' are skipped";
    EXPECT_EQ(list(d + "?.doc"), (std::vector<std::string>{d + "c.doc"}));
    EXPECT_TRUE(list(d + "*.none").empty());
}

TEST_F(FindFileTest, ANewMaskRestartsWithThatMask) {
    FindFile finder;
    FindData fd;
    finder.setMask((dir / "*.doc").c_str());
    ASSERT_TRUE(finder.next(fd));
    EXPECT_EQ(std::string(fd.name), dir / "c.doc");
    finder.setMask((dir / "a.*").c_str());
    ASSERT_TRUE(finder.next(fd));
    EXPECT_EQ(std::string(fd.name), dir / "a.txt") << "the earlier mask must not linger";
    EXPECT_FALSE(finder.next(fd));
}

TEST_F(FindFileTest, MissingFolderIsNoError) {
    FindFile finder;
    finder.setMask((dir / "nothere/*").c_str());
    FindData fd;
    EXPECT_FALSE(finder.next(fd));
    EXPECT_FALSE(fd.error);
    // A finder never given a mask must return false, not fail.
    FindFile empty;
    EXPECT_FALSE(empty.next(fd)) << "no mask";
}

TEST_F(FindFileTest, DescribesOneFile) {
    std::string path = dir / "a.txt";
    // 1600000000 seconds after 1970 is 2020-09-13 12:26:40 UTC, which the fields below expect.
    struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FindData fd;
    ASSERT_TRUE(FindFile::fastFind(path.c_str(), nullptr, fd));
    EXPECT_EQ(std::string(fd.name), path);
    EXPECT_EQ(fd.wideName[0], 0) << "plain ASCII names carry no wide name";
    EXPECT_EQ(fd.size, 5u);
    EXPECT_FALSE(fd.isDirectory);
    EXPECT_EQ(fd.mtime.year, 2020);
    EXPECT_EQ(fd.mtime.month, 9);
    EXPECT_EQ(fd.mtime.day, 13);
    EXPECT_EQ(fd.mtime.hour, 12);
    EXPECT_EQ(fd.mtime.minute, 26);
    EXPECT_EQ(fd.mtime.second, 40);
    // rawLastWrite counts 100-nanosecond ticks from 1601: 1600000000 × 10,000,000 plus the
    // 1601-to-1970 offset gives 132444736000000000.
    EXPECT_EQ(fd.rawLastWrite, 116444736000000000ull + 1600000000ull * 10000000ull);
    EXPECT_EQ(fd.dosTime, packDosTime(fd.mtime));

    ASSERT_TRUE(FindFile::fastFind((dir / "sub").c_str(), nullptr, fd));
    EXPECT_TRUE(fd.isDirectory);
    // 0x10 is the directory bit of the DOS attribute set.
    EXPECT_EQ(fd.attributes & 0x10u, 0x10u);

    EXPECT_FALSE(FindFile::fastFind((dir / "missing").c_str(), nullptr, fd));
}

TEST_F(FindFileTest, FastFindRefusesWildcardsWithoutTouchingTheDisk) {
    FindData fd;
    EXPECT_FALSE(FindFile::fastFind((dir / "*.txt").c_str(), nullptr, fd));
    EXPECT_FALSE(FindFile::fastFind((dir / "a.tx?").c_str(), nullptr, fd));
    // A wildcard in a path whose folder does not exist still returns false with no error, since
    // fastFind refuses the mask before any lookup.
    EXPECT_FALSE(FindFile::fastFind("/no/such/folder/*.txt", nullptr, fd));
    EXPECT_FALSE(fd.error);
}

TEST_F(FindFileTest, KeepsTheWideNameOfNamesTheCodePageCannotHold) {
    // Only the name outside the code page needs the wide name to be found again; the accented name
    // must carry its wide form as well.
    std::string utf8 = dir / "\xE4\xB8\xAD.txt";  // U+4E2D, not in Windows-1252
    TempFolder::write(utf8, "z");
    TempFolder::write(dir / "\xC3\xA9.txt", "e");  // U+00E9, in Windows-1252
    FindFile finder;
    finder.setMask((dir / "*.txt").c_str());
    FindData fd;
    bool sawChinese = false, sawAccent = false;
    while (finder.next(fd)) {
        std::u16string wide(fd.wideName);
        if (wide.find(u'\u4E2D') != std::u16string::npos) {
            sawChinese = true;
            FindData again;
            // The narrow name alone cannot be converted back to this file, so fastFind is given
            // the wide name.
            EXPECT_TRUE(FindFile::fastFind(fd.name, fd.wideName, again)) << "reachable through the wide name";
        }
        if (std::string(fd.name).find('\xE9') != std::string::npos) {
            sawAccent = true;
            EXPECT_TRUE(wide.find(u'\u00E9') != std::u16string::npos);
        }
    }
    EXPECT_TRUE(sawChinese);
    EXPECT_TRUE(sawAccent);
}

}  // namespace
