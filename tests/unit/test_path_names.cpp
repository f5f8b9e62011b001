// Name parts, neutralising archived paths, usable names.
#include <gtest/gtest.h>

#include <string>

#include "files/path_names.h"

namespace {

// One row shared by the narrow and wide strip tests: an archived name and what must remain of it.
struct StripCase {
    const char* name;
    const char* stripped;
};

// Every hostile form must end up below the destination folder.
const StripCase kStripCases[] = {
    {"dir\\file", "dir\\file"},
    {"C:\\dir\\file", "dir\\file"},
    {"c:file", "file"},
    {"C:/dir/file", "dir/file"},
    {"\\\\server\\share\\dir\\file", "dir\\file"},
    {"//server/share/dir/file", "dir/file"},
    {"\\\\server", "server"},
    {"\\\\server\\share", "server\\share"},
    {"..\\..\\file", "file"},
    {"dir\\..\\..\\file", "file"},
    {"a\\b\\..\\c", "c"},
    {"../../etc/passwd", "etc/passwd"},
    {".\\dir\\file", "dir\\file"},
    {"...\\file", "file"},
    {"\\dir\\file", "dir\\file"},
    {"\\\\\\dir", "dir"},
    {"C:\\..\\..\\x", "x"},
    {"C:C:\\x", "x"},
    {"\\\\s\\h\\C:\\x", "x"},
    {"..", ""},
    {"x\\..\\..", ""},
    {".hidden", ".hidden"},
    {"..name", "..name"},
    {"name..", "name.."},
    {"", ""},
};

// The stripped text is written to out, and the returned pointer must show the same text. The table
// shows that drive prefixes (even repeated), UNC server and share parts, leading separators, "."
// and "..." parts are dropped. A ".." component drops itself and everything before it, so
// "a\b\..\c" gives "c". Names that merely start or end with dots are kept.
TEST(StripArchivedPath, NarrowTable) {
    for (const StripCase& c : kStripCases) {
        char out[1024];
        const char* start = stripArchivedPath(c.name, out);
        EXPECT_STREQ(start, c.stripped) << c.name;
        EXPECT_STREQ(out, c.stripped) << c.name;
    }
}

// Every byte is widened to one char16_t; the table is plain ASCII, so the wide result must equal
// the narrow one.
TEST(StripArchivedPath, WideTableMatchesNarrow) {
    for (const StripCase& c : kStripCases) {
        std::u16string wide(c.name, c.name + std::char_traits<char>::length(c.name));
        WideChar out[1024];
        const WideChar* start = stripArchivedPath(wide.c_str(), out);
        std::u16string expected(c.stripped, c.stripped + std::char_traits<char>::length(c.stripped));
        EXPECT_EQ(std::u16string(start), expected) << c.name;
        EXPECT_EQ(std::u16string(out), expected) << c.name;
    }
}

// A 3000-character name leaves 1023 characters and the terminator, which fits a 1024-byte buffer.
TEST(StripArchivedPath, OutputIsCutAt1023Bytes) {
    std::string name(3000, 'a');
    char out[1024];
    stripArchivedPath(name.c_str(), out);
    EXPECT_EQ(std::string(out).size(), 1023u);
}

// Refused are the empty name, control characters, ? * < > | and ", a colon anywhere but second
// (the drive letter), and a blank directly before a separator or colon. Bytes above 0x7F and a
// trailing blank are accepted.
TEST(NameUsable, Table) {
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {
        {"file.txt", true},       {"C:\\dir\\file", true}, {"name :x", false}, {"a:b", true},
        {"ab:c", false},          {"a \\b", false},        {"a /b", false},    {"a b\\c", true},
        {"", false},              {"a?b", false},          {"a*b", false},     {"a<b", false},
        {"a>b", false},           {"a|b", false},          {"a\"b", false},    {"a\x01" "b", false},
        {"trailing space ", true}, {"\xE9t\xE9", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isNameUsable(c.name), c.usable) << c.name;
}

// Characters are replaced by '_' in place. In both modes this covers ? and *, a colon outside the
// drive position, and a blank before a backslash. Only extended mode also replaces <, >, ", | and
// control characters such as tab.
TEST(MakeNameUsable, Table) {
    struct Case {
        const char* name;
        bool extended;
        const char* result;
    } cases[] = {
        {"a<b>:c", true, "a_b__c"},
        {"a<b>:c", false, "a<b>_c"},
        {"q?s*", false, "q_s_"},
        {"q?s*\"|", true, "q_s___"},
        {"C:\\x:y", false, "C:\\x_y"},
        {"a \\b", false, "a_\\b"},
        {"tab\there", true, "tab_here"},
        {"tab\there", false, "tab\there"},
    };
    for (const Case& c : cases) {
        std::string narrow = c.name;
        makeNameUsable(&narrow[0], c.extended);
        EXPECT_EQ(narrow, c.result) << c.name;
        std::u16string wide(c.name, c.name + std::char_traits<char>::length(c.name));
        makeNameUsable(&wide[0], c.extended);
        EXPECT_EQ(wide, std::u16string(c.result, c.result + std::char_traits<char>::length(c.result))) << c.name;
        // In extended mode the result must always pass isNameUsable.
        EXPECT_TRUE(!c.extended || isNameUsable(narrow.c_str())) << narrow;
    }
}

// The name part follows the last '\', '/' or drive colon. The extension is the last dot within
// that part, so "dir.x\file" has none. hasExtension ignores case, takes the wanted extension with
// or without its dot, needs a dot in the name, and has a wide overload.
TEST(NameParts, PointToNameAndExtension) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;  // nullptr: none
    } cases[] = {
        {"dir\\sub\\file.txt", "file.txt", ".txt"},
        {"dir/file", "file", nullptr},
        {"C:file.a.b", "file.a.b", ".b"},
        {"dir.x\\file", "file", nullptr},
        {"dir\\", "", nullptr},
        {"plain", "plain", nullptr},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(pointToName(c.path), c.name) << c.path;
        const char* ext = getExtension(c.path);
        if (c.ext == nullptr)
            EXPECT_EQ(ext, nullptr) << c.path;
        else
            EXPECT_STREQ(ext, c.ext) << c.path;
    }
    EXPECT_TRUE(hasExtension("archive.ZAM", "zam"));
    EXPECT_TRUE(hasExtension("archive.zam", ".zam"));
    EXPECT_FALSE(hasExtension("archive.zamx", "zam"));
    EXPECT_FALSE(hasExtension("zam", "zam"));
    EXPECT_TRUE(hasExtension(u"dir\\a.Zam", "zam"));
}

// The text is cut at the last separator. The separator is kept when it is the root ("C:\file"
// gives "C:\", "\file" gives "\"). With no separator the name is removed entirely, leaving "C:" or
// an empty string.
TEST(NameParts, RemoveNameFromPath) {
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"C:\\dir\\file", "C:\\dir"}, {"C:\\file", "C:\\"}, {"C:file", "C:"},  {"\\file", "\\"},
        {"dir\\file", "dir"},         {"file", ""},          {"a\\b\\", "a\\b"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        removeNameFromPath(&path[0]);
        EXPECT_STREQ(path.c_str(), c.result) << c.path;
        std::u16string wide(c.path, c.path + std::char_traits<char>::length(c.path));
        removeNameFromPath(&wide[0]);
        EXPECT_EQ(std::u16string(wide.c_str()),
                  std::u16string(c.result, c.result + std::char_traits<char>::length(c.result)));
    }
}

// The root is a drive with its backslash, or "\\server\share" with its trailing backslash when one
// is present. A server without a share, a relative path or a path starting with one backslash
// gives an empty root.
TEST(NameParts, PathRootAndFilePath) {
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"c:\\dir\\file", "c:\\"},
        {"\\\\server\\share\\dir", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server", ""},
        {"dir\\file", ""},
        {"\\dir", ""},
    };
    for (const Case& c : cases) {
        char root[1024];
        getPathRoot(c.path, root);
        EXPECT_STREQ(root, c.root) << c.path;
    }
    // The folder part keeps its separator, and when it does not fit, the text is cut to the buffer
    // size minus one: "longfolder\" becomes seven characters.
    char path[8];
    getFilePath("dir\\file", path, sizeof path);
    EXPECT_STREQ(path, "dir\\");
    getFilePath("longfolder\\file", path, sizeof path);
    EXPECT_STREQ(path, "longfol");
}

TEST(NameParts, SmallHelpers) {
    EXPECT_TRUE(isDriveLetter("c:"));
    EXPECT_TRUE(isDriveLetter("Z:\\x"));
    EXPECT_FALSE(isDriveLetter("1:"));
    EXPECT_FALSE(isDriveLetter("c"));
    EXPECT_TRUE(isWildcard("*.txt", nullptr));
    EXPECT_FALSE(isWildcard("*.txt", u"plain")) << "the wide name decides when present";
    EXPECT_TRUE(isWildcard("plain", u"a?"));
    EXPECT_TRUE(isPlainAscii("Hello ~"));
    EXPECT_FALSE(isPlainAscii("tab\t"));
    EXPECT_FALSE(isPlainAscii("\xE9"));
    EXPECT_EQ(upperCaseChar('i'), 'I');
    EXPECT_EQ(compareNoCase("ReadMe.TXT", "readme.txt"), 0);
    EXPECT_NE(compareNoCase("a", "b"), 0);

    char copy[4];
    copyLimited(copy, "abcdef", sizeof copy);
    EXPECT_STREQ(copy, "abc");

    // Slashes become backslashes. When the output cannot hold the result, the output is left
    // empty, and a null output converts the input in place.
    char out[8];
    toBackslashes("a/b/c", out, sizeof out);
    EXPECT_STREQ(out, "a\\b\\c");
    toBackslashes("a/b/c/d/e", out, sizeof out);
    EXPECT_STREQ(out, "") << "an over-long name gives an empty output";
    char inPlace[] = "x/y";
    toBackslashes(inPlace, nullptr, 0);
    EXPECT_STREQ(inPlace, "x\\y");
}

// The number after ';' is returned. Only with the third argument true are the narrow and wide
// names cut at the ';'. With an empty narrow name, the wide name is still read and cut.
TEST(NameParts, VersionSuffix) {
    char name[] = "file.txt;12";
    WideChar wide[] = u"file.txt;12";
    EXPECT_EQ(splitVersionSuffix(name, wide, false), 12u);
    EXPECT_STREQ(name, "file.txt;12");
    EXPECT_EQ(splitVersionSuffix(name, wide, true), 12u);
    EXPECT_STREQ(name, "file.txt");
    EXPECT_EQ(std::u16string(wide), u"file.txt");
    char plain[] = "file";
    EXPECT_EQ(splitVersionSuffix(plain, nullptr, true), 0u);
    char empty[] = "";
    WideChar wideOnly[] = u"w;3";
    EXPECT_EQ(splitVersionSuffix(empty, wideOnly, true), 3u);
    EXPECT_EQ(std::u16string(wideOnly), u"w");
}

}  // namespace
