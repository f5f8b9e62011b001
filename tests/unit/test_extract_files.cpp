// Extraction of stored files and folders into a destination folder: what is
// written, what is refused, the prompts, and the exit codes of the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "archive/block_format.h"
#include "common/messages.h"
#include "test_extract_support.h"

using testarc::Builder;
using testarc::Bytes;
using testx::extractInto;
using testx::readFile;
using testx::RecordingInterface;
using testx::RunOptions;
using testx::ScopedInterface;
using testx::ScratchFolder;

namespace {

// Each test gets its own recording interface, which captures prompts, announcements and errors,
// and a fresh scratch folder; the helpers below address its out subfolder, which the tests use as
// the destination.
class ExtractTest : public ::testing::Test {
protected:
    // Declared before ui on purpose: members are initialised in declaration order, so the
    // reference below binds to a ui that already exists.
    ScopedInterface scoped;
    RecordingInterface& ui = scoped.ui;
    ScratchFolder scratch;

    // With the default empty rel this yields the destination folder itself ("out/"), which the
    // tests pass straight to mkdir.
    std::string out(const std::string& rel = "") const { return scratch / ("out/" + rel); }
    // The expected trees in these tests list folders as well as files, with '/' separators and in
    // alphabetical order, not archive order.
    std::vector<std::string> tree() const { return testx::listTree(scratch / "out"); }
    // Builds the expected error text from the same built-in message table the extractor formats
    // with, so the checks follow the table rather than fixed English; the 1200-byte buffer is
    // ample for the short names used here.
    std::string message(int id, const std::string& arg) const {
        char line[1200];
        std::snprintf(line, sizeof line, builtinText(id), arg.c_str());
        return line;
    }
};

using Tree = std::vector<std::string>;

}  // namespace

TEST_F(ExtractTest, StoredFilesAndFolders) {
    Builder b = Builder::plain();
    // Archived names use backslashes; on disk they become nested folders.
    b.dir("docs").file("docs/readme.txt", "hello\n").file("top.bin", std::string("\0\1\2", 3));
    // No folder entries are stored for deep or deep\er, so both must be created as parents of
    // x.txt.
    b.file("deep\\er\\x.txt", "made with parents").end();
    EXPECT_EQ(extractInto(scratch, b), 0) << ui.allErrors();
    EXPECT_EQ(tree(), (Tree{"deep", "deep/er", "deep/er/x.txt", "docs", "docs/readme.txt", "top.bin"}));
    EXPECT_EQ(readFile(out("docs/readme.txt")), "hello\n");
    EXPECT_EQ(readFile(out("top.bin")), std::string("\0\1\2", 3));
    EXPECT_EQ(readFile(out("deep/er/x.txt")), "made with parents");
    struct stat st;
    ASSERT_EQ(stat(out("top.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 946728000) << "2000-01-01 12:00:00 UTC";
    // Announcements keep archive order and the archived backslash names, unlike the sorted on-disk
    // tree above.
    EXPECT_EQ(ui.announced, (std::vector<std::string>{"docs", "docs\\readme.txt", "top.bin", "deep\\er\\x.txt"}));
}

// A check value that does not match the data makes the run end with ExitCrc and removes the bad
// file, while the entry after it is still extracted.
TEST_F(ExtractTest, CrcFailureLeavesNoFile) {
    testarc::Entry bad;
    bad.name = testarc::bytesOf("bad.txt");
    bad.data = testarc::bytesOf("content");
    // Any value other than the data's real CRC will do here.
    bad.dataCrc = 0x12345678;
    Builder b = Builder::plain();
    b.entry(bad).file("good.txt", "fine").end();
    EXPECT_EQ(extractInto(scratch, b), ExitCrc);
    EXPECT_EQ(tree(), Tree{"good.txt"});
    EXPECT_TRUE(ui.hasError(message(MsgCrcFailed, "bad.txt"))) << ui.allErrors();
}

// No end block is added, so trimming 400 bytes from the built archive removes the last 400 of the
// 1000 data bytes, leaving 600.
TEST_F(ExtractTest, DataCutShortByTheEndOfTheFile) {
    testarc::Entry e;
    e.name = testarc::bytesOf("cut.bin");
    e.data = Bytes(1000, 'x');
    Builder b = Builder::plain();
    b.entry(e);
    b.bytes.resize(b.bytes.size() - 400);
    // Data cut short is reported like a CRC failure, and the partial file is removed.
    EXPECT_EQ(extractInto(scratch, b), ExitCrc);
    EXPECT_EQ(tree(), Tree{});
    EXPECT_TRUE(ui.hasError(message(MsgCrcFailed, "cut.bin"))) << ui.allErrors();
}

TEST_F(ExtractTest, SizeClaimBeyondTheDataDoesNotLengthenTheFile) {
    // The head promises more than its data while the check value matches the
    // data: the length reserved for a large claim must not remain.
    struct Case {
        size_t dataSize;
        uint32_t claimed;
    } cases[] = {{5, 50}, {100, 150000}};
    for (const Case& c : cases) {
        ScratchFolder folder;
        testarc::Entry e;
        e.name = testarc::bytesOf("short.txt");
        e.data = Bytes(c.dataSize, 'd');
        // Only the size field is raised; the check value is left at its default, which matches the
        // data.
        e.unpSize = c.claimed;
        Builder b = Builder::plain();
        b.entry(e).end();
        // The exit code is not checked; only the file's length and content are.
        extractInto(folder, b);
        EXPECT_EQ(readFile(folder / "out/short.txt"), std::string(c.dataSize, 'd')) << c.claimed;
    }
}

TEST_F(ExtractTest, ExistingFiles) {
    struct Case {
        const char* what;
        char answer;
        std::string content;
        // N keeps the old file and ends with code 1; Y replaces it and ends with 0.
        int exitCode;
    } cases[] = {
        {"no: the old file stays", 'N', "old", 1},
        {"yes: replaced", 'Y', "new", 0},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        mkdir((folder / "out").c_str(), 0755);
        testx::writeFile(folder / "out/f.txt", "old");
        // The fixture's ui is shared by every iteration, so the answer is set and the recorded
        // prompts cleared for each case.
        ui.replaceAnswer = c.answer;
        ui.replaceAsked.clear();
        EXPECT_EQ(extractInto(folder, Builder::plain().file("f.txt", "new").end()), c.exitCode) << c.what;
        EXPECT_EQ(readFile(folder / "out/f.txt"), c.content) << c.what;
        // Exactly one replace question per run, whatever the answer.
        EXPECT_EQ(ui.replaceAsked.size(), 1u) << c.what;
    }
}

TEST_F(ExtractTest, AReplacedReadOnlyFileIsWritableAfterwards) {
    // The archive's file carries no read-only flag: the new file must not
    // keep the old one's, whether the old file could be opened for writing
    // (as root) or had to be unlocked first.
    mkdir(out().c_str(), 0755);
    testx::writeFile(out("f.txt"), "old");
    // Makes the old file read-only before it is replaced.
    chmod(out("f.txt").c_str(), 0444);
    ui.replaceAnswer = 'Y';
    EXPECT_EQ(extractInto(scratch, Builder::plain().file("f.txt", "new").end()), 0) << ui.allErrors();
    EXPECT_EQ(readFile(out("f.txt")), "new");
    struct stat st;
    ASSERT_EQ(stat(out("f.txt").c_str(), &st), 0);
    // Printed in octal on failure so the permission bits can be read.
    EXPECT_TRUE(st.st_mode & S_IWUSR) << std::oct << st.st_mode;
}

// With R and a new name that is also taken, the prompt is raised again for g.txt; the run stops
// after those two questions with ExitWarning and g.txt keeps its old content.
TEST_F(ExtractTest, RenameAnswerAsksAgainForATakenName) {
    mkdir(out().c_str(), 0755);
    testx::writeFile(out("f.txt"), "old");
    testx::writeFile(out("g.txt"), "also old");
    ui.replaceAnswer = 'R';
    ui.renameTo = "g.txt";
    EXPECT_EQ(extractInto(scratch, Builder::plain().file("f.txt", "new").end()), ExitWarning);
    EXPECT_EQ(ui.replaceAsked, (std::vector<std::string>{"f.txt", "g.txt"}));
    EXPECT_EQ(readFile(out("g.txt")), "also old");
}

// First run: N for a file standing where a folder must go gives ExitCreate and the file survives.
// Second run in the same scratch: Y turns d into a folder and fills it.
TEST_F(ExtractTest, FolderWhereAFileStands) {
    mkdir(out().c_str(), 0755);
    testx::writeFile(out("d"), "a file");
    ui.replaceAnswer = 'N';
    EXPECT_EQ(extractInto(scratch, Builder::plain().dir("d").end()), ExitCreate);
    EXPECT_TRUE(ui.hasError(message(MsgCannotCreateFolder, "d"))) << ui.allErrors();
    EXPECT_EQ(readFile(out("d")), "a file");

    ui.replaceAnswer = 'Y';
    // d is still the plain file left by the first run here.
    EXPECT_EQ(extractInto(scratch, Builder::plain().dir("d").file("d\\in", "x").end()), 0) << ui.allErrors();
    EXPECT_TRUE(testx::isDir(out("d")));
}

// A folder that already exists takes the archived times, but its permissions
// stay as its owner set them: the archived read-only flag means nothing for a
// folder, and a folder closed to writing is not opened up.
TEST_F(ExtractTest, ExistingFolderKeepsItsMode) {
    mkdir(out().c_str(), 0755);
    // An existing folder with write permission removed; after the run it must still be 0555.
    mkdir(out("d").c_str(), 0555);
    EXPECT_EQ(extractInto(scratch, Builder::plain().dir("d").end()), 0) << ui.allErrors();
    struct stat st;
    ASSERT_EQ(stat(out("d").c_str(), &st), 0);
    // 07777 keeps the permission bits, including setuid, setgid and sticky, and drops the
    // file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_EQ(st.st_mtime, 946728000) << "2000-01-01 12:00:00 UTC";
    // Gives the folder its write permission back once the checks are done.
    chmod(out("d").c_str(), 0755);
}

TEST_F(ExtractTest, RunOutcomes) {
    testarc::Entry unknown;
    unknown.name = testarc::bytesOf("new.bin");
    // A version and method pair that the run must refuse with MsgUnknownMethod; that message is
    // checked after the loop.
    unknown.unpVersion = 50;
    unknown.method = 0x33;
    unknown.data = testarc::bytesOf("zz");
    struct Case {
        const char* what;
        Builder archive;
        int exitCode;
        Tree written;
    };
    // Each archive is finished on a named builder before the table is built, because the cases
    // hold copies.
    Builder onlyFolders = Builder::plain();
    onlyFolders.dir("a").dir("a\\b").end();
    Builder empty = Builder::plain();
    empty.end();
    Builder unknownMethod = Builder::plain();
    unknownMethod.entry(unknown).end();
    Builder storedAnyVersion = Builder::plain();
    testarc::Entry old;
    old.name = testarc::bytesOf("old.txt");
    old.unpVersion = 15;
    old.data = testarc::bytesOf("ok");
    storedAnyVersion.entry(old).end();
    Case cases[] = {
        {"only folders still count", onlyFolders, 0, {"a", "a/b"}},
        {"nothing extracted is a warning", empty, ExitWarning, {}},
        {"unknown method", unknownMethod, ExitWarning, {}},
        {"stored data of any version", storedAnyVersion, 0, {"old.txt"}},
    };
    // The errors of all cases pile up in the shared ui, which is why the unknown-method message
    // can be checked once after the loop.
    for (const Case& c : cases) {
        ScratchFolder folder;
        EXPECT_EQ(extractInto(folder, c.archive), c.exitCode) << c.what << ui.allErrors();
        EXPECT_EQ(testx::listTree(folder / "out"), c.written) << c.what;
    }
    EXPECT_TRUE(ui.hasError(message(MsgUnknownMethod, "new.bin")));
}

TEST_F(ExtractTest, BlocksThatEndOrSkip) {
    testarc::Entry label;
    label.name = testarc::bytesOf("LABEL");
    // The entry used by the volume-label case; its data is text that must be skipped over, not
    // read as the next head.
    label.attributes = 0x08;
    label.data = testarc::bytesOf("not a head");
    testarc::Entry versioned;
    versioned.flags |= VersionedName;
    // A name flagged as versioned, with a ;2 suffix: it is not extracted, while the file after it
    // still is.
    versioned.name = testarc::bytesOf("v.txt;2");
    versioned.data = testarc::bytesOf("v2");
    struct Case {
        const char* what;
        Builder archive;
        Tree written;
    };
    Builder av = Builder::plain();
    // After the AV sub-block nothing more is written, so "after" is missing even though it
    // follows.
    av.file("before", "1").sub("AV", Bytes(4, 0)).file("after", "2").end();
    Builder oldAuth = Builder::plain();
    // A raw head of the type the case below calls an old authenticity block; it ends extraction
    // the same way.
    oldAuth.file("before", "1").head(0x76, 0, Bytes(4, 0)).file("after", "2").end();
    Builder volumeLabel = Builder::plain();
    volumeLabel.entry(label).file("after", "2").end();
    Builder versionedName = Builder::plain();
    versionedName.entry(versioned).file("after", "2").end();
    Builder splitBefore = Builder::plain();
    testarc::Entry part;
    // A part continued from an earlier volume, whose data is only the tail of a file; it is passed
    // over.
    part.flags |= SplitBefore;
    part.name = testarc::bytesOf("part");
    part.data = testarc::bytesOf("tail of a file");
    splitBefore.entry(part).file("after", "2").end();
    Case cases[] = {
        {"AV sub-block stops at the next file", av, {"before"}},
        {"old authenticity block stops at the next file", oldAuth, {"before"}},
        {"volume label passed over with its data", volumeLabel, {"after"}},
        {"versioned name not extracted", versionedName, {"after"}},
        {"continued part passed over", splitBefore, {"after"}},
    };
    // Only the written trees are compared; the exit codes are not checked here.
    for (const Case& c : cases) {
        ScratchFolder folder;
        extractInto(folder, c.archive);
        EXPECT_EQ(testx::listTree(folder / "out"), c.written) << c.what << ui.allErrors();
    }
}

// In a test run with command T, no file or folder is written, not even d. The good file passes
// silently, so the CRC message for bad.txt is the only error and the run ends with ExitCrc.
TEST_F(ExtractTest, TestRunWritesNothingAndChecks) {
    testarc::Entry bad;
    bad.name = testarc::bytesOf("bad.txt");
    bad.data = testarc::bytesOf("content");
    bad.dataCrc = 1;
    Builder b = Builder::plain();
    b.dir("d").file("d\\ok.txt", "fine").entry(bad).end();
    RunOptions test;
    test.command = 'T';
    EXPECT_EQ(extractInto(scratch, b, test), ExitCrc);
    EXPECT_EQ(tree(), Tree{});
    EXPECT_TRUE(ui.hasError(message(MsgCrcFailed, "bad.txt")));
    EXPECT_EQ(ui.errors.size(), 1u) << ui.allErrors();
}

TEST_F(ExtractTest, MasksInSolidArchives) {
    // In a solid archive the files that are not wanted are still read
    // through (announced as skipped), but nothing is written or checked.
    testarc::Entry unwanted;
    unwanted.name = testarc::bytesOf("skip.txt");
    unwanted.data = testarc::bytesOf("bad crc but not checked");
    unwanted.dataCrc = 7;
    // Built without plain() so that a main head with the solid flag can be chosen.
    Builder b;
    b.signature().main(MainSolid).entry(unwanted).file("want.txt", "yes").end();
    RunOptions only;
    // Only want.txt is selected, so skip.txt is read through but neither written nor checked, and
    // its bad CRC does not change the exit code of 0.
    only.masks = {"want.txt"};
    EXPECT_EQ(extractInto(scratch, b, only), 0) << ui.allErrors();
    EXPECT_EQ(tree(), Tree{"want.txt"});
    // Files that are read through but not wanted are announced with a "skip:" prefix.
    EXPECT_EQ(ui.announced, (std::vector<std::string>{"skip:skip.txt", "want.txt"}));
}

// Sixteen bytes of data for a 5-byte file, the size of one encrypted block. An empty password
// answer gives a wrong-password error for that file and ends the whole archive with ExitWarning,
// so later.txt is never reached and the password is asked for only once.
TEST_F(ExtractTest, EncryptedFileWithoutPasswordStopsTheArchive) {
    testarc::Entry secret;
    secret.flags |= EntryEncrypted;
    secret.name = testarc::bytesOf("secret.txt");
    secret.data = Bytes(16, 0x33);
    secret.unpSize = 5;
    Builder b = Builder::plain();
    b.entry(secret).file("later.txt", "never").end();
    ui.password = "";
    EXPECT_EQ(extractInto(scratch, b), ExitWarning);
    EXPECT_EQ(tree(), Tree{});
    EXPECT_EQ(ui.passwordAsked, std::vector<std::string>{"secret.txt"});
    EXPECT_TRUE(ui.hasError(message(MsgWrongPassword, "secret.txt"))) << ui.allErrors();
}

// A file without a signature, a signature alone and an empty file each end with ExitWarning and
// write nothing.
TEST_F(ExtractTest, UnreadableArchives) {
    struct Case {
        const char* what;
        Bytes bytes;
        int exitCode;
    } cases[] = {
        {"not an archive", testarc::bytesOf("just some text, no signature"), ExitWarning},
        {"signature only", {'Z', 'a', 'm', '!', 0x1A, 0x07, 0x00}, ExitWarning},
        {"empty file", {}, ExitWarning},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        Builder b;
        b.bytes = c.bytes;
        EXPECT_EQ(extractInto(folder, b), c.exitCode) << c.what;
        EXPECT_EQ(testx::listTree(folder / "out"), Tree{}) << c.what;
    }
    // A missing archive file goes through ExtractSettings directly. The result is read from the
    // process-wide exit code, which must be ExitOpen.
    ScratchFolder folder;
    mkdir((folder / "out").c_str(), 0755);
    ExtractSettings settings;
    settings.addArchive((folder / "missing.zam").c_str());
    extractWithSettings(settings);
    EXPECT_EQ(gProcess.exit.exitCode, ExitOpen);
}
