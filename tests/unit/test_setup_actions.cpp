// The setup actions' portable parts on real files: what a Setup or Presetup
// line starts and how the module waits, the shortcut a Shortcut line plans,
// the Delete command below the destination (and nothing outside it), the
// TempMode folder's name and removal, and the remembered path's value name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "script/delete_matches.h"
#include "script/inside_path.h"
#include "script/remembered_path.h"
#include "script/script_state.h"
#include "script/setup_program.h"
#include "script/shortcut_plan.h"
#include "script/temp_folder.h"
#include "test_temp_folder.h"

namespace {

// Runs a test inside a fresh folder (the destination) and goes back after.
class InFolder : public ::testing::Test {
protected:
    // Records the current folder, creates dest inside the temporary folder and changes into it, so
    // relative names in the code under test resolve against dest.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        dest_ = folder_ / "dest";
        ASSERT_EQ(mkdir(dest_.c_str(), 0777), 0);
        ASSERT_EQ(chdir(dest_.c_str()), 0);
        resetScriptState();
    }
    // Returns to the saved folder before the members are destroyed, so the process does not stay
    // inside the removed tree.
    void TearDown() override {
        ASSERT_EQ(chdir(previous_.c_str()), 0);
        resetScriptState();
    }
    // These helpers take names relative to dest_, with '/' between parts.
    void file(const std::string& name, const std::string& data = "x") { TempFolder::write(dest_ + "/" + name, data); }
    void folder(const std::string& name) { ASSERT_EQ(mkdir((dest_ + "/" + name).c_str(), 0777), 0); }
    bool exists(const std::string& name) const { return TempFolder::exists(dest_ + "/" + name); }

    TempFolder folder_;
    std::string dest_;
    std::string previous_;
};

using SetupProgramTest = InFolder;

TEST_F(SetupProgramTest, Table) {
    folder("my tools");
    file("setup.exe");
    file("my tools/setup.exe");
    file("readme.inf");
    file("readme.txt");
    file("tool.exe");
    struct Case {
        const char* line;
        bool presetup;
        bool tempMode;
        const char* setupParameters;
        bool runs;
        std::string file;  // relative to the destination when it starts with '/'
        const char* parameters;
        const char* retry;
        bool install;
        bool wait;
        uint32_t sleep;
    };
    const std::string d = dest_;
    // The second row shows a non-empty setupParameters replacing the line's own "/S" with
    // "/quiet".
    const Case cases[] = {
        {"setup.exe /S", false, false, "", true, d + "/setup.exe", "/S", "setup.exe", false, false, 0},
        {"setup.exe /S", false, false, "/quiet", true, d + "/setup.exe", "/quiet", "setup.exe", false, false, 0},
        {"\"my tools\\setup.exe\" /S", false, false, "", true, d + "/my tools/setup.exe", "/S",
         "\"my tools\\setup.exe", false, false, 0},
        {"setup.exe/S", false, false, "", true, d + "/setup.exe", "/S", "setup.exe", false, false, 0},
        {"readme.inf", false, false, "", true, d + "/readme.inf", "", "readme.inf", true, false, 1000},
        {"readme.txt", false, true, "", true, d + "/readme.txt", "", "readme.txt", false, true, 7000},
        {"readme.txt", true, false, "", true, d + "/readme.txt", "", "readme.txt", false, true, 200},
        {"tool.exe -x", false, true, "", true, d + "/tool.exe", "-x", "tool.exe", false, true, 0},
        {"tool -x", true, false, "", true, "tool", "-x", "tool", false, true, 200},  // tool.exe exists
        {"missing", true, false, "", false, "", "", "", false, false, 0},
        {"missing.exe", true, false, "", false, "", "", "", false, false, 0},
        {"notepad.exe /p", false, false, "", true, "notepad.exe", "/p", "notepad.exe", false, false, 0},
        {"", false, false, "", false, "", "", "", false, false, 0},
    };
    for (const Case& c : cases) {
        SetupProgram p;
        bool runs = prepareSetupProgram(c.line, c.presetup, c.tempMode, c.setupParameters, p);
        EXPECT_EQ(runs, c.runs) << c.line;
        // The detail checks are skipped when either side expects no run, so a wrong run result is
        // reported only once, above.
        if (!runs || !c.runs) continue;
        EXPECT_EQ(std::string(p.file), c.file) << c.line;
        EXPECT_STREQ(p.parameters, c.parameters) << c.line;
        EXPECT_STREQ(p.retryFile, c.retry) << c.line;
        EXPECT_EQ(p.install, c.install) << c.line;
        EXPECT_EQ(p.waitForEnd, c.wait) << c.line;
        EXPECT_EQ(p.sleepAfter, c.sleep) << c.line;
    }
    SetupProgram p;
    // Text of 1014 characters is refused and 1013 accepted, which pins the length limit between
    // them.
    EXPECT_FALSE(prepareSetupProgram(std::string(1014, 'a').c_str(), false, false, "", p));
    EXPECT_TRUE(prepareSetupProgram(std::string(1013, 'a').c_str(), false, false, "", p));
}

using ShortcutPlanTest = InFolder;

// Splits the value as the runner splits a Shortcut line.
ScriptParameters shortcutLine(const char* value) {
    ScriptParameters p;
    splitParameters(value, p);
    return p;
}

// The first letter picks the shell folder in any case, and X gives the desktop. Without a name the
// link is the target's name plus ".lnk", and "..\\..\\evil" is cut to "evil.lnk". A target not
// found keeps its whole text, arguments included. Subfolders that leave the shell folder, names
// with ':' or a trailing separator, and an empty target make no plan.
TEST_F(ShortcutPlanTest, Table) {
    file("tool.exe");
    folder("bin");
    file("bin/run.exe");
    struct Case {
        const char* value;
        bool made;
        int folderId;
        std::string target;
        const char* arguments;
        const char* subfolder;
        const char* fileName;
        const char* description;
        const char* icon;
    };
    const std::string d = dest_;
    const Case cases[] = {
        {"D, tool.exe, , Tool, ,", true, kShellDesktop, d + "/tool.exe", "", "", "tool.exe.lnk", "Tool", ""},
        {"P, tool.exe -x, Tools, , Tool Program", true, kShellPrograms, d + "/tool.exe", "-x", "Tools",
         "Tool Program.lnk", "", ""},
        {"s, tool.exe/q, , , Tool.LNK, tool.exe", true, kShellStartMenu, d + "/tool.exe", "/q", "", "Tool.LNK", "",
         "tool.exe"},
        {"T, \"bin\\run.exe\" a b, Company\\Tools", true, kShellStartup, d + "/bin/run.exe", "a b",
         "Company\\Tools", "run.exe.lnk", "", ""},
        {"X, bin\\run.exe  --flag", true, kShellDesktop, d + "/bin/run.exe", "--flag", "", "run.exe.lnk", "", ""},
        {"D, missing.exe -x", true, kShellDesktop, d + "/missing.exe -x", "", "", "missing.exe -x.lnk", "", ""},
        {"D, tool.exe, , , ..\\..\\evil", true, kShellDesktop, d + "/tool.exe", "", "", "evil.lnk", "", ""},
        // Below the shell folder only, and a name must be a file name.
        {"D, tool.exe, ..\\Startup", false, 0, "", "", "", "", "", ""},
        {"D, tool.exe, Tools\\..\\..\\x", false, 0, "", "", "", "", "", ""},
        {"D, tool.exe, C:\\Windows", false, 0, "", "", "", "", "", ""},
        {"D, tool.exe, \\Windows", false, 0, "", "", "", "", "", ""},
        {"D, tool.exe, , , name:stream", false, 0, "", "", "", "", "", ""},
        {"D, tool.exe, , , Tools\\", false, 0, "", "", "", "", "", ""},
        {"D, , , , name", false, 0, "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        ScriptParameters parameters = shortcutLine(c.value);
        ShortcutPlan plan;
        bool made = planShortcut(parameters, plan);
        EXPECT_EQ(made, c.made) << c.value;
        if (!made || !c.made) continue;
        EXPECT_EQ(plan.folderId, c.folderId) << c.value;
        EXPECT_EQ(std::string(plan.target), c.target) << c.value;
        EXPECT_STREQ(plan.arguments, c.arguments) << c.value;
        EXPECT_STREQ(plan.subfolder, c.subfolder) << c.value;
        EXPECT_STREQ(plan.fileName, c.fileName) << c.value;
        EXPECT_STREQ(plan.description, c.description) << c.value;
        EXPECT_STREQ(plan.iconFile, c.icon) << c.value;
        // The expected working folder is the target's folder, including its trailing '/'.
        std::string folderOfTarget = c.target.substr(0, c.target.rfind('/') + 1);
        EXPECT_EQ(std::string(plan.workingFolder), folderOfTarget) << c.value;
    }
}

// Accepted are relative paths whose parts are non-empty and not "..". Rejected are a leading
// separator, a drive or any ':', a doubled or trailing separator, and the names ".", "..." and ".
// .". "a..b" and ".hidden" are ordinary names. Both '\\' and '/' separate parts.
TEST(StaysInside, Table) {
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"file.tmp", true},   {"*.tmp", true},       {"sub\\*.log", true}, {"sub/x", true},
        {".hidden", true},    {"a..b", true},        {"x.", true},         {"", false},
        {"..", false},        {"..\\x", false},      {"a\\..\\b", false},  {"a/../b", false},
        {"...", false},       {". .\\x", false},     {".", false},         {"\\x", false},
        {"/etc/x", false},    {"\\\\srv\\s\\x", false}, {"C:x", false},    {"C:\\x", false},
        {"a:b", false},       {"sub\\", false},      {"a\\\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(staysInside(c.path), c.inside) << c.path;
}

// A wildcard mask may not take folders at a drive root or a share root, with or without the
// trailing separator. A plain name without a mask may, even at a root.
TEST(MaskMayTakeFolders, RootsStopMasks) {
    EXPECT_FALSE(maskMayTakeFolders("C:\\", "*.tmp"));
    EXPECT_FALSE(maskMayTakeFolders("C:", "a?"));
    EXPECT_FALSE(maskMayTakeFolders("\\\\srv\\share\\", "*"));
    EXPECT_FALSE(maskMayTakeFolders("\\\\srv\\share", "*"));
    EXPECT_TRUE(maskMayTakeFolders("\\\\srv\\share\\dir", "*"));
    EXPECT_TRUE(maskMayTakeFolders("C:\\dir", "*.tmp"));
    EXPECT_TRUE(maskMayTakeFolders("C:\\", "old"));  // no mask: a named folder may go
}

using DeleteMatchesTest = InFolder;

// *.tmp matches regardless of case (b.TMP), removes the read-only file, and removes the matching
// folder with its contents. "sub\\*.log" acts only inside sub. A plain "sub" removes the whole
// folder.
TEST_F(DeleteMatchesTest, DeletesMatchesBelowTheDestination) {
    file("a.tmp");
    file("b.TMP");
    file("keep.txt");
    file("locked.tmp");
    chmod((dest_ + "/locked.tmp").c_str(), 0444);  // read-only: its attribute is cleared first
    folder("cache.tmp");
    file("cache.tmp/inner.dat");
    folder("sub");
    file("sub/x.log");
    file("sub/y.txt");
    deleteMatches("*.tmp");
    deleteMatches("sub\\*.log");
    EXPECT_FALSE(exists("a.tmp"));
    EXPECT_FALSE(exists("b.TMP"));
    EXPECT_FALSE(exists("locked.tmp"));
    EXPECT_FALSE(exists("cache.tmp"));
    EXPECT_TRUE(exists("keep.txt"));
    EXPECT_FALSE(exists("sub/x.log"));
    EXPECT_TRUE(exists("sub/y.txt"));
    deleteMatches("sub");
    EXPECT_FALSE(exists("sub"));
}

// Each value points outside dest: through "..", as an absolute path, root-relative with a
// backslash, behind a drive prefix, or with "...". None may delete anything. keep.tmp stays
// because no value names it.
TEST_F(DeleteMatchesTest, NothingOutsideTheDestination) {
    TempFolder outside;
    TempFolder::write(outside / "victim.tmp", "v");
    TempFolder::write(folder_ / "beside.tmp", "b");
    file("keep.tmp");
    const std::string absolute = outside / "victim.tmp";
    const std::string values[] = {"..\\beside.tmp", "../beside.tmp", "..\\*.tmp", "sub\\..\\..\\beside.tmp",
                                  absolute, "\\" + absolute.substr(1), "Z:" + absolute, "...\\beside.tmp"};
    for (const std::string& v : values) deleteMatches(v.c_str());
    EXPECT_TRUE(TempFolder::exists(outside / "victim.tmp"));
    EXPECT_TRUE(TempFolder::exists(folder_ / "beside.tmp"));
    EXPECT_TRUE(exists("keep.tmp"));
}

// link.tmp is a symbolic link to a folder outside dest. Matching *.tmp must not reach the files it
// points to.
TEST_F(DeleteMatchesTest, LinksAreRemovedNotFollowed) {
    TempFolder outside;
    TempFolder::write(outside / "precious.dat", "p");
    ASSERT_EQ(symlink(outside.path().c_str(), (dest_ + "/link.tmp").c_str()), 0);
    deleteMatches("*.tmp");
    EXPECT_TRUE(TempFolder::exists(outside / "precious.dat"));
}

using TempFolderTest = InFolder;

// The name is the lowest free ZamSFX number under base, and any existing entry counts as taken.
// With folder ZamSFX0 and file ZamSFX1, the next name is ZamSFX2.
TEST_F(TempFolderTest, FirstFreeNumber) {
    std::string base = dest_ + "/";
    char name[1024];
    tempFolderName(base.c_str(), name);
    EXPECT_EQ(std::string(name), base + "ZamSFX0");
    folder("ZamSFX0");
    file("ZamSFX1");  // a file takes the name too
    tempFolderName(base.c_str(), name);
    EXPECT_EQ(std::string(name), base + "ZamSFX2");
}

// The folder recorded in gScript.tempFolder is removed even while it is the current folder, and
// the current folder ends up at dest. Nothing is removed after a declined question, for a folder
// not named ZamSFX, or when no folder is recorded.
TEST_F(TempFolderTest, RemovesOnlyThisRunsFolder) {
    folder("ZamSFX0");
    file("ZamSFX0/setup.exe");
    snprintf(gScript.tempFolder, sizeof gScript.tempFolder, "%s/ZamSFX0", dest_.c_str());
    ASSERT_EQ(chdir((dest_ + "/ZamSFX0").c_str()), 0);
    removeTempFolder();
    EXPECT_FALSE(exists("ZamSFX0"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dest_);

    // A declined question leaves everything; so does a folder of another name.
    folder("ZamSFX1");
    snprintf(gScript.tempFolder, sizeof gScript.tempFolder, "%s/ZamSFX1", dest_.c_str());
    gScript.tempModeDeclined = true;
    removeTempFolder();
    EXPECT_TRUE(exists("ZamSFX1"));
    gScript.tempModeDeclined = false;
    folder("Program");
    snprintf(gScript.tempFolder, sizeof gScript.tempFolder, "%s/Program", dest_.c_str());
    removeTempFolder();
    EXPECT_TRUE(exists("Program"));
    // Without a chosen folder the current one is never touched, whatever its name.
    gScript.tempFolder[0] = 0;
    ASSERT_EQ(chdir((dest_ + "/ZamSFX1").c_str()), 0);
    removeTempFolder();
    EXPECT_TRUE(exists("ZamSFX1"));
}

// Each '\\', '/' and ':' becomes '%', so "C:\\" turns into "C%%". An empty path gives an empty
// name.
TEST(PathValueName, Table) {
    char name[1024];
    pathValueName("C:\\Program Files\\Tools", name);
    EXPECT_STREQ(name, "C%%Program Files%Tools");
    pathValueName("a/b:c", name);
    EXPECT_STREQ(name, "a%b%c");
    pathValueName("", name);
    EXPECT_STREQ(name, "");
}

}  // namespace
