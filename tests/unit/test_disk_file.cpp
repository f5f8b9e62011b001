// The file object: create, write, read, seek, length, times, attributes,
// the table of open files and the position guard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "files/disk_file.h"
#include "files/file_names.h"
#include "files/position_guard.h"
#include "test_temp_folder.h"

namespace {

class DiskFileTest : public ::testing::Test {
protected:
    TempFolder dir;
};

TEST_F(DiskFileTest, CreateWriteReadSeekAndTruncate) {
    std::string path = dir / "data.bin";
    DiskFile f;
    ASSERT_TRUE(f.create(path.c_str(), nullptr));
    EXPECT_TRUE(f.createdHere);
    EXPECT_STREQ(f.name, path.c_str());
    // Ten bytes written leave the position at 10, and lastWasWrite records that the last operation
    // was a write.
    f.write("0123456789", 10);
    EXPECT_TRUE(f.lastWasWrite);
    EXPECT_EQ(f.tell(), 10);
    EXPECT_EQ(f.fileLength(), 10);
    EXPECT_EQ(f.tell(), 10) << "fileLength keeps the position";

    // From the end of the 10-byte file, -4 gives 6; -2 from there gives 4, so three bytes read
    // give "456" and the next single byte is '7'.
    f.seek(-4, kSeekEnd);
    EXPECT_EQ(f.tell(), 6);
    f.seek(-2, kSeekCur);
    EXPECT_EQ(f.tell(), 4);
    char buf[16] = {};
    EXPECT_EQ(f.read(buf, 3), 3);
    EXPECT_STREQ(buf, "456");
    EXPECT_EQ(f.readOneByte(), '7');

    // Truncating at position 5 cuts the file to "01234"; a read at the new end then returns 0
    // bytes and readOneByte gives 0.
    f.seek(5, kSeekSet);
    EXPECT_TRUE(f.truncate());
    EXPECT_EQ(f.fileLength(), 5);
    f.seek(0, kSeekEnd);
    EXPECT_EQ(f.read(buf, sizeof buf), 0);
    EXPECT_EQ(f.readOneByte(), 0) << "nothing left to read";

    // setLength grows the 5-byte file to 8, filling bytes 5 to 7 with zeros, and leaves the
    // position at 0; the final content check depends on both.
    f.setLength(8);
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.fileLength(), 8);
    uint32_t before = f.closeCount;
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.closeCount, before + 1);
    EXPECT_TRUE(f.close()) << "closing a closed file is harmless";
    EXPECT_EQ(f.closeCount, before + 2) << "every call counts";
    EXPECT_EQ(TempFolder::read(path), std::string("01234\0\0\0", 8));
}

TEST_F(DiskFileTest, CreateTruncatesAnExistingFile) {
    std::string path = dir / "old.txt";
    TempFolder::write(path, "old content");
    DiskFile f;
    ASSERT_TRUE(f.create(path.c_str(), nullptr));
    f.write("new", 3);
    f.close();
    EXPECT_EQ(TempFolder::read(path), "new");
}

// createNew makes a file only where nothing stands, and leaves whatever
// stands there (a file, a folder, a link to a file or to nowhere) untouched.
TEST_F(DiskFileTest, CreateNewOnlyWhereNothingStands) {
    std::string fresh = dir / "fresh.txt";
    DiskFile made;
    ASSERT_TRUE(made.createNew(fresh.c_str(), nullptr));
    EXPECT_TRUE(made.createdHere);
    made.write("new", 3);
    made.close();
    EXPECT_EQ(TempFolder::read(fresh), "new");

    std::string file = dir / "file.txt";
    TempFolder::write(file, "old");
    std::string folder = dir / "folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string target = dir / "target.txt";
    TempFolder::write(target, "target");
    std::string link = dir / "link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string dangling = dir / "dangling.txt";
    ASSERT_EQ(symlink((dir / "nowhere.txt").c_str(), dangling.c_str()), 0);
    // Four kinds of taken name: a plain file, a folder, a link to an existing file and a link to a
    // missing one; each must make createNew fail and leave the object closed.
    for (const std::string& taken : {file, folder, link, dangling}) {
        DiskFile f;
        EXPECT_FALSE(f.createNew(taken.c_str(), nullptr)) << taken;
        EXPECT_FALSE(f.isOpen()) << taken;
    }
    EXPECT_EQ(TempFolder::read(file), "old");
    EXPECT_EQ(TempFolder::read(target), "target");
    EXPECT_FALSE(TempFolder::exists(dir / "nowhere.txt")) << "a dangling link is not followed";
}

// A failed open sets errorKind to FileMissing; a later successful open on the same object resets
// it to NoFileError and, since the file already existed, leaves createdHere false.
TEST_F(DiskFileTest, OpenMissingFileSetsErrorKind) {
    DiskFile f;
    std::string missing = dir / "missing.txt";
    EXPECT_FALSE(f.open(missing.c_str(), nullptr));
    EXPECT_EQ(f.errorKind, static_cast<uint32_t>(FileMissing));
    EXPECT_FALSE(f.isOpen());

    std::string present = dir / "present.txt";
    TempFolder::write(present, "abc");
    EXPECT_TRUE(f.open(present.c_str(), nullptr));
    EXPECT_EQ(f.errorKind, static_cast<uint32_t>(NoFileError));
    EXPECT_FALSE(f.createdHere);
    EXPECT_EQ(f.fileLength(), 3);
}

// The third argument true allows writing without cutting the file: two bytes written at offset 2
// replace "cd" and keep the rest.
TEST_F(DiskFileTest, OpenForUpdateWritesInPlace) {
    std::string path = dir / "upd.txt";
    TempFolder::write(path, "abcdef");
    DiskFile f;
    ASSERT_TRUE(f.open(path.c_str(), nullptr, true));
    f.seek(2, kSeekSet);
    f.write("XY", 2);
    f.close();
    EXPECT_EQ(TempFolder::read(path), "abXYef");
}

// Only the wide name is given: the file is made from it, and name gets one byte per character (é
// becomes the single byte 0xE9), while the name on disk is the UTF-8 form with two bytes per é.
TEST_F(DiskFileTest, WideNameIsUsedAndNarrowMadeFromIt) {
    std::string narrowDir = dir.path();
    std::u16string wide(narrowDir.begin(), narrowDir.end());
    wide += u"/\u00E9t\u00E9.txt";
    DiskFile f;
    ASSERT_TRUE(f.create(nullptr, wide.c_str()));
    EXPECT_EQ(std::string(f.name), narrowDir + "/\xE9t\xE9.txt") << "ANSI name made from the wide one";
    f.close();
    EXPECT_TRUE(TempFolder::exists(narrowDir + "/\xC3\xA9t\xC3\xA9.txt")) << "UTF-8 at the system call";
    EXPECT_TRUE(fileExists(nullptr, wide.c_str()));
    EXPECT_TRUE(fileExists(f.name, nullptr)) << "the ANSI name reaches the same file";
}

// Both objects are destroyed while still open: the one that created its file deletes it, the one
// that opened an existing file leaves it.
TEST_F(DiskFileTest, DestructionDeletesOnlyFilesCreatedHere) {
    std::string created = dir / "created.txt";
    std::string existing = dir / "existing.txt";
    TempFolder::write(existing, "keep");
    {
        DiskFile a, b;
        ASSERT_TRUE(a.create(created.c_str(), nullptr));
        ASSERT_TRUE(b.open(existing.c_str(), nullptr));
    }
    EXPECT_FALSE(TempFolder::exists(created)) << "an unfinished output is removed";
    EXPECT_TRUE(TempFolder::exists(existing));

    DiskFile closedFirst;
    ASSERT_TRUE(closedFirst.create(created.c_str(), nullptr));
    closedFirst.close();
    EXPECT_TRUE(TempFolder::exists(created)) << "a closed output stays";
}

// With mayDelete false, deleteFile returns false yet still closes the file; once it is set back to
// true the same call removes the file from disk.
TEST_F(DiskFileTest, DeleteFileHonoursMayDelete) {
    std::string path = dir / "del.txt";
    DiskFile f;
    ASSERT_TRUE(f.create(path.c_str(), nullptr));
    f.mayDelete = false;
    EXPECT_FALSE(f.deleteFile());
    EXPECT_FALSE(f.isOpen()) << "closed even when not deleted";
    EXPECT_TRUE(TempFolder::exists(path));
    f.mayDelete = true;
    EXPECT_TRUE(f.deleteFile());
    EXPECT_FALSE(TempFolder::exists(path));
}

// Three files in different states: done is closed before closeAll runs, out is a created file
// still open, and in is an existing file opened for reading.
TEST_F(DiskFileTest, CloseAllDeletesCreatedFilesAndClosesOthers) {
    std::string created = dir / "out.txt";
    std::string opened = dir / "in.txt";
    std::string finished = dir / "done.txt";
    TempFolder::write(opened, "archive");
    DiskFile out, in, done;
    ASSERT_TRUE(done.create(finished.c_str(), nullptr));
    done.write("x", 1);
    done.close();
    ASSERT_TRUE(out.create(created.c_str(), nullptr));
    out.write("half", 4);
    ASSERT_TRUE(in.open(opened.c_str(), nullptr));

    // closeAll closes each file still open and deletes those created here, so the half-written
    // out.txt goes while in.txt stays.
    EXPECT_TRUE(DiskFile::closeAll());
    EXPECT_FALSE(TempFolder::exists(created));
    EXPECT_TRUE(TempFolder::exists(opened));
    EXPECT_TRUE(TempFolder::exists(finished)) << "files already closed stay on disk";
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(in.isOpen());
    EXPECT_FALSE(out.reportErrors) << "error reports are switched off first";
    EXPECT_TRUE(DiskFile::closeAll()) << "the table is empty now";
}

// A DiskFile that was never opened: read gives -1 with FileReadFailed, tell gives -1, and seek and
// write do nothing; with reportErrors false none of it is reported.
TEST_F(DiskFileTest, FailuresWithoutReportErrorsAreQuiet) {
    DiskFile f;
    f.reportErrors = false;
    char buf[4];
    EXPECT_EQ(f.read(buf, sizeof buf), -1);
    EXPECT_EQ(f.errorKind, static_cast<uint32_t>(FileReadFailed));
    EXPECT_EQ(f.tell(), -1);
    f.seek(10, kSeekSet);  // ignored
    f.write("abc", 3);     // ignored

    DiskFile full;
    // /dev/full opens for update, but every write to it fails for lack of space, which drives the
    // write failure path; being a character device, it makes isDevice true.
    ASSERT_TRUE(full.open("/dev/full", nullptr, true));
    full.reportErrors = false;
    full.write("abc", 3);  // fails, ignored
    EXPECT_TRUE(full.isDevice());
}

TEST_F(DiskFileTest, SetTimesAndAttributes) {
    std::string path = dir / "t.txt";
    DiskFile f;
    ASSERT_TRUE(f.create(path.c_str(), nullptr));
    // BrokenTime fields run year, month, day, hour, minute, second, then a fraction in 100 ns
    // units: 5,000,000 × 100 ns is 0.5 s, the 500,000,000 ns checked below.
    BrokenTime mtime = {2021, 7, 4, 12, 30, 44, 5000000, 0, 0};
    BrokenTime atime = {2020, 1, 2, 3, 4, 6, 0, 0, 0};
    BrokenTime unset = {};
    // TZ is forced to UTC so the broken-down times turn into the same epoch seconds on any
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    f.setTimes(&mtime, &unset, &atime);
    f.close();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The expected seconds are the start of 2021 (1,609,459,200) plus 184 days (15,897,600 s) plus
    // 12:30:44 (45,044 s).
    EXPECT_EQ(st.st_mtim.tv_sec, 1625401844);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1577934246);

    // setAttributesByName acts on the stored name of the now closed file; bit 0x01 shows up
    // afterwards, and setting 0x20 alone clears it again.
    EXPECT_TRUE(f.setAttributesByName(0x01));
    uint32_t attributes = getFileAttributes(path.c_str(), nullptr);
    EXPECT_EQ(attributes & 0x01u, 0x01u);
    EXPECT_FALSE(isDirectoryAttribute(attributes));
    EXPECT_TRUE(setFileAttributes(path.c_str(), nullptr, 0x20));
    EXPECT_EQ(getFileAttributes(path.c_str(), nullptr) & 0x01u, 0u);
    EXPECT_TRUE(isDirectoryAttribute(getFileAttributes(dir.path().c_str(), nullptr)));
    EXPECT_FALSE(isDirectoryAttribute(0xFFFFFFFFu));
}

// setTimesByName must change the time of a file carrying bit 0x01 and of a folder: 1,286,705,410
// is the start of 2010 (1,262,304,000) plus 282 days plus 10:10:10 (36,610 s).
TEST_F(DiskFileTest, SetTimesByNameWorksOnReadOnlyFilesAndFolders) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string path = dir / "ro.txt";
    TempFolder::write(path, "x");
    ASSERT_TRUE(setFileAttributes(path.c_str(), nullptr, 0x01));
    BrokenTime mtime = {2010, 10, 10, 10, 10, 10, 0, 0, 0};
    setTimesByName(path.c_str(), &mtime, nullptr, nullptr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1286705410);
    EXPECT_EQ(getFileAttributes(path.c_str(), nullptr) & 0x01u, 0x01u) << "read-only given back";

    std::string folder = dir / "sub";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    setTimesByName(folder.c_str(), &mtime, nullptr, nullptr);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1286705410);
}

// PositionGuard records the position when it is made and seeks back to it when destroyed, but only
// if the file was not closed in between.
TEST_F(DiskFileTest, PositionGuardRestoresUnlessTheFileWasClosed) {
    std::string a = dir / "a.bin";
    std::string b = dir / "b.bin";
    TempFolder::write(a, std::string(100, 'a'));
    TempFolder::write(b, std::string(100, 'b'));
    DiskFile f;
    ASSERT_TRUE(f.open(a.c_str(), nullptr));
    f.seek(10, kSeekSet);
    {
        PositionGuard guard(f);
        f.seek(50, kSeekSet);
    }
    EXPECT_EQ(f.tell(), 10);
    {
        // A volume switch: the same object is closed and reopened on another file.
        PositionGuard guard(f);
        f.close();
        ASSERT_TRUE(f.open(b.c_str(), nullptr));
        f.seek(5, kSeekSet);
    }
    EXPECT_EQ(f.tell(), 5) << "no seek back into the wrong file";
}

TEST_F(DiskFileTest, NameHelpers) {
    std::string from = dir / "from.txt";
    std::string to = dir / "to.txt";
    TempFolder::write(from, "1");
    TempFolder::write(to, "2");
    // renameByName will not replace an existing target, so the target is deleted first; deleting a
    // name that no longer exists returns false.
    EXPECT_FALSE(renameByName(from.c_str(), nullptr, to.c_str(), nullptr)) << "no overwrite";
    EXPECT_TRUE(deleteByName(to.c_str(), nullptr));
    EXPECT_TRUE(renameByName(from.c_str(), nullptr, to.c_str(), nullptr));
    EXPECT_FALSE(fileExists(from.c_str(), nullptr));
    EXPECT_TRUE(fileExists(to.c_str(), nullptr));
    EXPECT_FALSE(deleteByName(from.c_str(), nullptr));

    // fullPathName resolves . and .. by text alone: the folder x never exists, yet x/.. is
    // dropped.
    char full[1024];
    fullPathName((dir.path() + "/x/../y/./z.txt").c_str(), full);
    EXPECT_EQ(std::string(full), dir.path() + "/y/z.txt");
    char same[1024] = "";
    std::strcpy(same, "");
    fullPathName(same, same);
    EXPECT_STREQ(same, "") << "a failed call leaves the name when it is the output";
}

}  // namespace
