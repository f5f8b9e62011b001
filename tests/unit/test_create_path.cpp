// Creating folders and folder chains.
#include <gtest/gtest.h>

#include <string>

#include "files/file_names.h"
#include "files/path_names.h"
#include "test_temp_folder.h"

namespace {

// createFolder reports 0 when it made the folder, 1 when the name is already there and 2 when a
// parent is missing; the last call names "two" under "missing", which was never made, so it must
// give 2.
TEST(CreateFolder, ResultCodes) {
    TempFolder dir;
    std::string one = dir / "one";
    EXPECT_EQ(createFolder(one.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(isDirectoryAttribute(getFileAttributes(one.c_str(), nullptr)));
    EXPECT_EQ(createFolder(one.c_str(), nullptr, 0), 1) << "already there";
    EXPECT_EQ(createFolder((dir / "missing/two").c_str(), nullptr, 0), 2) << "path not found";
}

// Attributes 0x11 are set on the new folder, yet writing a file inside it must still succeed.
TEST(CreateFolder, ReadOnlyFolderStillTakesFiles) {
    TempFolder dir;
    std::string ro = dir / "ro";
    ASSERT_EQ(createFolder(ro.c_str(), nullptr, 0x11), 0);
    TempFolder::write(ro + "/inside.txt", "x");
    EXPECT_TRUE(TempFolder::exists(ro + "/inside.txt"));
}

// createPath splits the name at each '\' and creates the folders in turn; with its last argument
// true the final name counts as a file and is left out, a trailing '\' adds no extra folder, and a
// given wide name is walked instead of the narrow one.
TEST(CreatePath, CreatesEveryFolderOfTheChain) {
    TempFolder dir;
    std::string base = dir.path();
    std::string path = base + "\\a\\b\\c";  // the module writes '\' between folders
    EXPECT_FALSE(createPath(path.c_str(), nullptr, false)) << "the existing base counts as a failure";
    EXPECT_TRUE(TempFolder::exists(base + "/a/b/c"));

    std::string file = base + "\\x\\y\\file.txt";
    createPath(file.c_str(), nullptr, true);
    EXPECT_TRUE(TempFolder::exists(base + "/x/y"));
    EXPECT_FALSE(TempFolder::exists(base + "/x/y/file.txt")) << "the last name is skipped";

    std::string trailing = base + "\\t\\";
    createPath(trailing.c_str(), nullptr, false);
    EXPECT_TRUE(TempFolder::exists(base + "/t"));

    std::u16string wide(base.begin(), base.end());
    wide += u"\\w\\\u4E2D\\leaf";
    createPath("ignored", wide.c_str(), false);
    EXPECT_TRUE(TempFolder::exists(base + "/w/\xE4\xB8\xAD/leaf")) << "the wide name is walked when given";
    EXPECT_FALSE(TempFolder::exists("ignored"));
}

}  // namespace
