// The POSIX layer reports failures with the system error numbers the core
// looks at.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "test_temp_folder.h"

namespace {

// Each row runs one call that must fail and names the error number it must leave. A missing file
// and a path through a missing folder are told apart: the same name one level deeper gives
// kErrorPathNotFound instead of kErrorFileNotFound.
TEST(PlatformErrors, FailuresCarryTheExpectedErrorNumbers) {
    TempFolder dir;
    std::string missing = dir / "missing.txt";
    // The folder "nofolder" is never created, so any call on this path fails at the folder and not
    // at the file.
    std::string deep = dir / "nofolder/missing.txt";
    std::string folder = dir.path();

    struct Case {
        const char* label;
        // Each operation returns true on success, so every row expects false.
        bool (*operation)(const std::string&);
        std::string argument;
        uint32_t error;
    } cases[] = {
        {"open a missing file", [](const std::string& p) { return platformOpenFile(p.c_str(), nullptr, kOpenRead) != kInvalidFile; },
         missing, kErrorFileNotFound},
        {"open in a missing folder", [](const std::string& p) { return platformOpenFile(p.c_str(), nullptr, kOpenRead) != kInvalidFile; },
         deep, kErrorPathNotFound},
        {"open a folder as a file", [](const std::string& p) { return platformOpenFile(p.c_str(), nullptr, kOpenRead) != kInvalidFile; },
         folder, kErrorAccessDenied},
        {"create in a missing folder", [](const std::string& p) { return platformCreateFile(p.c_str(), nullptr, 0) != kInvalidFile; },
         deep, kErrorPathNotFound},
        {"make an existing folder", [](const std::string& p) { return platformCreateFolder(p.c_str(), nullptr); },
         folder, kErrorAlreadyExists},
        {"make a folder in a missing folder", [](const std::string& p) { return platformCreateFolder(p.c_str(), nullptr); },
         deep, kErrorPathNotFound},
        {"delete a missing file", [](const std::string& p) { return platformDeleteFile(p.c_str(), nullptr); },
         missing, kErrorFileNotFound},
        {"delete a folder as a file", [](const std::string& p) { return platformDeleteFile(p.c_str(), nullptr); },
         folder, kErrorAccessDenied},
        {"attributes of a missing file", [](const std::string& p) { return platformGetAttributes(p.c_str(), nullptr) != kInvalidAttributes; },
         missing, kErrorFileNotFound},
    };
    for (const Case& c : cases) {
        // Clearing the last error first means a number left by the previous row cannot satisfy the
        // check. The error must come from this row's call.
        platformSetLastError(0);
        EXPECT_FALSE(c.operation(c.argument)) << c.label;
        EXPECT_EQ(platformLastError(), c.error) << c.label;
    }
}

// In the table, opening the folder with kOpenRead alone fails with kErrorAccessDenied. Adding
// kBackupSemantics lets a folder open, even for writing, and the handle must close cleanly.
TEST(PlatformErrors, FoldersOpenWithBackupSemantics) {
    TempFolder dir;
    FileHandle h = platformOpenFile(dir.path().c_str(), nullptr, kOpenWrite | kBackupSemantics);
    ASSERT_NE(h, kInvalidFile);
    EXPECT_TRUE(platformClose(h));
}

// A backslash in the path must work as a folder separator. "\\sub" therefore creates a folder sub
// inside dir, not an entry whose name contains a backslash.
TEST(PlatformErrors, BackslashesSeparateFolders) {
    TempFolder dir;
    std::string path = dir.path() + "\\sub";
    ASSERT_TRUE(platformCreateFolder(path.c_str(), nullptr));
    EXPECT_TRUE(TempFolder::exists(dir / "sub"));
}

}  // namespace
