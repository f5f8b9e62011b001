// Names from an archive never reach outside the destination folder: drive
// letters, network prefixes, ".." steps, absolute paths and colons are
// dropped, in the narrow and in the wide (UTF-16) name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/block_format.h"
#include "test_extract_support.h"

using testarc::Builder;
using testarc::Bytes;
using testx::ScopedInterface;
using testx::ScratchFolder;

namespace {

struct HostileCase {
    const char* what;
    Bytes field;          // the name field as stored
    uint16_t extraFlags;  // WideNameFlag, folder bits
    std::string landsAt;  // expected path below the destination, "" for nothing
};

Bytes packedWide(const std::string& narrow, const std::u16string& wide) {
    // Narrow name, zero, high byte 0, then groups of four code-0 units.
    Bytes field(narrow.begin(), narrow.end());
    field.push_back(0);
    field.push_back(0);
    for (size_t i = 0; i < wide.size(); i++) {
        if (i % 4 == 0) field.push_back(0x00);
        field.push_back(uint8_t(wide[i]));
    }
    return field;
}

}  // namespace

TEST(ExtractHostileNames, StayInsideTheDestination) {
    ScopedInterface scoped;
    const std::string absolute = "/tmp/kx_h3_escape_" + std::to_string(getpid());
    const HostileCase cases[] = {
        {"parent steps", testarc::bytesOf("..\\..\\x1"), 0, "x1"},
        {"parent steps after a folder", testarc::bytesOf("dir\\..\\..\\x2"), 0, "x2"},
        {"forward-slash parent steps", testarc::bytesOf("../../x3"), 0, "x3"},
        {"drive and root", testarc::bytesOf("C:\\x4"), 0, "x4"},
        {"drive-relative", testarc::bytesOf("C:x5"), 0, "x5"},
        {"network share", testarc::bytesOf("\\\\server\\share\\x6"), 0, "x6"},
        {"long-path drive prefix", testarc::bytesOf("\\\\?\\C:\\x10"), 0, "x10"},
        {"device namespace prefix", testarc::bytesOf("\\\\.\\C:\\x11"), 0, "x11"},
        {"long-path network prefix", testarc::bytesOf("\\\\?\\UNC\\server\\share\\x12"), 0, "server/share/x12"},
        {"wide long-path drive prefix", packedWide("ok", u"\\\\?\\C:\\w3"), WideNameFlag, "w3"},
        {"absolute POSIX path", testarc::bytesOf(absolute), 0, absolute.substr(1)},
        {"dots and separators", testarc::bytesOf(".\\./...\\x7"), 0, "x7"},
        {"colon after one character", testarc::bytesOf("a:x8"), 0, "x8"},
        {"only parent steps", testarc::bytesOf("..\\.."), 0, ""},
        {"a lone ..", testarc::bytesOf(".."), 0, ""},
        {"control character stays inside", testarc::bytesOf("c\x01x9"), 0, "c\x01x9"},
        {"UTF-8 wide name with parent steps", testarc::bytesOf("..\\..\\w1"), WideNameFlag, "w1"},
        {"UTF-8 wide name that is only ..", testarc::bytesOf(".."), WideNameFlag, ""},
        {"benign narrow, hostile packed wide", packedWide("ok", u"..\\..\\w2"), WideNameFlag, "w2"},
        {"benign narrow, wide .. falls back to the narrow name", packedWide("ok", u".."), WideNameFlag, "ok"},
        {"folder with parent steps", testarc::bytesOf("..\\..\\d1"), DirectoryMask, "d1"},
        {"folder named ..", testarc::bytesOf(".."), DirectoryMask, ""},
        {"folder with a drive", testarc::bytesOf("C:\\d2\\"), DirectoryMask, "d2"},
    };
    for (const HostileCase& c : cases) {
        scoped.ui.errors.clear();
        ScratchFolder scratch;
        ScratchFolder outside;  // a sibling that must stay empty
        testarc::Entry e;
        e.flags |= c.extraFlags;
        e.name = c.field;
        if ((c.extraFlags & DirectoryMask) == 0) e.data = testarc::bytesOf("payload");
        if (c.extraFlags & DirectoryMask) e.attributes = 0x10;
        Builder b = Builder::plain();
        b.entry(e).end();
        testx::extractInto(scratch, b);

        std::vector<std::string> top = testx::listTree(scratch.path());
        for (const std::string& p : top)
            EXPECT_TRUE(p == "test.zam" || p == "out" || p.rfind("out/", 0) == 0) << c.what << ": " << p;
        EXPECT_TRUE(testx::listTree(outside.path()).empty()) << c.what;
        EXPECT_FALSE(testx::exists(absolute)) << c.what;
        std::vector<std::string> written = testx::listTree(scratch / "out");
        if (c.landsAt.empty()) {
            EXPECT_TRUE(written.empty()) << c.what << ": " << (written.empty() ? "" : written[0]);
            // Refused by its name as stored, never by an empty one.
            ASSERT_EQ(scoped.ui.errors.size(), 1u) << c.what;
            EXPECT_EQ(scoped.ui.errors[0], "Cannot create " + std::string(c.field.begin(), c.field.end()))
                << c.what;
        } else {
            EXPECT_TRUE(testx::exists(scratch / ("out/" + c.landsAt))) << c.what;
        }
    }
}

// A stored name that the name buffers cannot hold whole, or whose UTF-8
// breaks off, is refused with "Cannot create" and code 9: under its
// beginning alone it would land beside or on top of another item. The item
// after it is still extracted.
TEST(ExtractHostileNames, NamesCutShortAreRefused) {
    // Folders of 200 characters keep every component within the system's limits.
    std::string folders;
    for (int i = 0; i < 5; i++) folders += std::string(200, char('a' + i)) + "\\";
    auto ofLength = [&](size_t n) { return folders + std::string(n - folders.size() - 4, 'x') + ".txt"; };
    struct CutCase {
        const char* what;
        Bytes field;
        uint16_t extraFlags;
        bool refused;
    };
    const CutCase cases[] = {
        {"1023 characters fit", testarc::bytesOf(ofLength(1023)), 0, false},
        {"1024 characters", testarc::bytesOf(ofLength(1024)), 0, true},
        {"UTF-8 name of 1100 characters", testarc::bytesOf(ofLength(1100)), WideNameFlag, true},
        {"UTF-8 breaking off", testarc::bytesOf("bad\xff.txt"), WideNameFlag, true},
    };
    for (const CutCase& c : cases) {
        ScratchFolder scratch;
        ScopedInterface scoped;
        testarc::Entry e;
        e.flags |= c.extraFlags;
        e.name = c.field;
        e.data = testarc::bytesOf("payload");
        Builder b = Builder::plain();
        b.entry(e).file("next.txt", "next").end();
        int code = testx::extractInto(scratch, b);

        std::vector<std::string> written = testx::listTree(scratch / "out");
        EXPECT_TRUE(testx::exists(scratch / "out/next.txt")) << c.what;
        if (c.refused) {
            EXPECT_EQ(code, 9) << c.what;
            EXPECT_EQ(written.size(), 1u) << c.what << ": " << written.back();
            ASSERT_EQ(scoped.ui.errors.size(), 1u) << c.what;
            EXPECT_EQ(scoped.ui.errors[0].rfind("Cannot create ", 0), 0u) << scoped.ui.errors[0];
        } else {
            EXPECT_EQ(code, 0) << c.what << "\n" << scoped.ui.allErrors();
            std::string path = std::string(c.field.begin(), c.field.end());
            for (char& ch : path)
                if (ch == '\\') ch = '/';
            EXPECT_TRUE(testx::exists(scratch / ("out/" + path))) << c.what;
        }
    }
}

// A symbolic link that already stands in the destination under an archived
// name counts as an existing file, even when its target is missing: the
// replace question decides, and a yes replaces the link itself. Nothing is
// ever written through it to its target.
TEST(ExtractHostileNames, LinksInTheDestinationAreNotFollowed) {
    struct LinkCase {
        const char* what;
        bool targetExists;
        char answer;
    };
    const LinkCase cases[] = {
        {"missing target, kept", false, 'N'},
        {"missing target, replaced", false, 'Y'},
        {"existing target, kept", true, 'N'},
        {"existing target, replaced", true, 'Y'},
    };
    for (const LinkCase& c : cases) {
        ScratchFolder scratch;
        ScratchFolder outside;
        const std::string target = outside / "victim.txt";
        if (c.targetExists) testx::writeFile(target, "victim");
        mkdir((scratch / "out").c_str(), 0755);
        ASSERT_EQ(symlink(target.c_str(), (scratch / "out/a.txt").c_str()), 0);

        ScopedInterface scoped;
        scoped.ui.replaceAnswer = c.answer;
        testx::extractInto(scratch, Builder::plain().file("a.txt", "payload").end());

        EXPECT_EQ(scoped.ui.replaceAsked.size(), 1u) << c.what;
        if (c.targetExists)
            EXPECT_EQ(testx::readFile(target), "victim") << c.what;
        else
            EXPECT_FALSE(testx::exists(target)) << c.what;
        struct stat st;
        ASSERT_EQ(lstat((scratch / "out/a.txt").c_str(), &st), 0) << c.what;
        if (c.answer == 'Y') {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
            EXPECT_EQ(testx::readFile(scratch / "out/a.txt"), "payload") << c.what;
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what;
        }
    }
}
