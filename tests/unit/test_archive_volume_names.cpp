// Names of the volumes that follow a given one, in both schemes, worked out
// step by step: the rules must give the same names in the module (its own
// full file name) and in zampack (the name it was given).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/volume_names.h"
#include "text/char_conv.h"

namespace {

struct NameCase {
    const char* current;
    const char* next;
};

std::string next(const char* current, bool extensionScheme) {
    char name[1024];
    std::strcpy(name, current);
    if (!nextVolumeName(name, sizeof name, extensionScheme)) return "<none>";
    return name;
}

}  // namespace

TEST(VolumeNames, ExtensionScheme) {
    buildLeadByteTable();
    const NameCase cases[] = {
        // The first volume of an installer: "exe" becomes "zam", which the
        // scheme at once counts on to z00.
        {"setup.exe", "setup.z00"},
        {"setup.EXE", "setup.z00"},
        {"disk.SFX", "disk.z00"},
        {"setup.zam", "setup.z00"},
        {"setup.z00", "setup.z01"},
        {"setup.z09", "setup.z10"},
        {"setup.z98", "setup.z99"},
        // Both digits overflow: the extension's first character goes up.
        {"setup.z99", "setup.{00"},
        {"setup.{99", "setup.|00"},
        // Three digits overflow into a letter.
        {"data.999", "data.A00"},
        {"data.099", "data.100"},
        // Without two digits after the first character the count starts.
        {"setup.z", "setup.z00"},
        {"setup.z9", "setup.z00"},
        {"setup.a1b", "setup.a00"},
        // Only the second and third characters are looked at.
        {"setup.z001", "setup.z011"},
        // No extension: ".zam" first; an empty one becomes "zam".
        {"setup", "setup.z00"},
        {"setup.", "setup.z00"},
        // The extension is that of the name part.
        {"C:\\dir.v2\\setup.exe", "C:\\dir.v2\\setup.z00"},
        {"C:\\dir.v2\\setup", "C:\\dir.v2\\setup.z00"},
        {"/tmp/dir.v2/setup.z41", "/tmp/dir.v2/setup.z42"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(next(c.current, true), c.next) << c.current;
}

TEST(VolumeNames, NumberedPartScheme) {
    buildLeadByteTable();
    const NameCase cases[] = {
        {"setup.part1.exe", "setup.part2.zam"},
        {"setup.part1.sfx", "setup.part2.zam"},
        {"setup.part2.zam", "setup.part3.zam"},
        // Digit overflow grows the number.
        {"setup.part9.zam", "setup.part10.zam"},
        {"setup.part10.zam", "setup.part11.zam"},
        {"setup.part19.zam", "setup.part20.zam"},
        {"setup.part99.zam", "setup.part100.zam"},
        {"setup.part09.zam", "setup.part10.zam"},
        {"9.zam", "10.zam"},
        {"vol12.zam", "vol13.zam"},
        // An earlier number in the same piece of the name is the volume number.
        {"name.part2of5.zam", "name.part3of5.zam"},
        {"name.part9of9.zam", "name.part10of9.zam"},
        // An extension that is not exe or sfx stays; its digits count.
        {"setup.part1.z05", "setup.part1.z06"},
        {"a.1.3.zam", "a.1.4.zam"},
        // No digit at all: the first character of the name goes up.
        {"setup", "tetup.zam"},
        {"setup.exe", "tetup.zam"},
        {"disk.SFX", "eisk.zam"},
        // No digit in the name part: a digit of the folder is the number.
        {"/tmp/v2/setup.zam", "/tmp/v3/setup.zam"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(next(c.current, false), c.next) << c.current;
}

TEST(VolumeNames, VolumeNumberPart) {
    const struct {
        const char* name;
        int position;
    } cases[] = {
        {"name.part3.zam", 9},
        {"name.part2of5.zam", 9},
        {"vol12.zam", 4},
        {"setup.zam", 0},
        {"12.zam", 1},
        // A digit before the name part's first '.' is no earlier number.
        {"1x2.zam", 2},
        {"/tmp/v2/setup.zam", 6},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeNumberPart(c.name) - c.name, c.position) << c.name;
}

TEST(VolumeNames, NoNextNameWhenItCannotBeFormed) {
    buildLeadByteTable();
    const struct {
        const char* what;
        const char* name;
        size_t size;
        bool extensionScheme;
    } cases[] = {
        {"a digit more does not fit", "a.part9.zam", 12, false},
        {"\".zam\" does not fit", "setup", 9, true},
        {"the extension's first character would pass 0xFF", "x.\xFF" "99", 1024, true},
        {"the first character would pass 0xFF", "\xFFx.zam", 1024, false},
    };
    for (const auto& c : cases) {
        char name[1024];
        std::strcpy(name, c.name);
        EXPECT_FALSE(nextVolumeName(name, c.size, c.extensionScheme)) << c.what;
        EXPECT_STREQ(name, c.name) << c.what << ": the name stays as it was";
    }
    char name[13] = "a.part9.zam";
    EXPECT_TRUE(nextVolumeName(name, sizeof name, false));
    EXPECT_STREQ(name, "a.part10.zam") << "exactly enough room";
}

TEST(VolumeNames, WideNamesKeepWhatStandsBeforeTheNumber) {
    buildLeadByteTable();
    const struct {
        const char* what;
        const char* oldNarrow;
        std::u16string oldWide;
        bool extensionScheme;
        std::u16string newWide;
    } cases[] = {
        // Characters without a narrow form ('?' there) survive 9 -> 10.
        {"Cyrillic", "?????????.part9.exe", u"\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430.part9.exe", false,
         u"\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430.part10.zam"},
        {"Japanese folder and name", "C:\\???\\??.part1.exe", u"C:\\\u30c7\u30fc\u30bf\\\u8a2d\u5b9a.part1.exe", false,
         u"C:\\\u30c7\u30fc\u30bf\\\u8a2d\u5b9a.part2.zam"},
        {"a narrow form that exists", "caf\xE9.part1.exe", u"caf\u00e9.part1.exe", false, u"caf\u00e9.part2.zam"},
        // Two units for one narrow character.
        {"surrogate pair", "?.part1.exe", u"\U0001F600.part1.exe", false, u"\U0001F600.part2.zam"},
        {"extension scheme", "?????.exe", u"\u0434\u0438\u0441\u043a\u0438.exe", true,
         u"\u0434\u0438\u0441\u043a\u0438.z00"},
        // Nothing before the tail: the narrow name as a whole, never the
        // current wide name again.
        {"no number at all", "setup.exe", u"setup.exe", false, u"tetup.zam"},
    };
    for (const auto& c : cases) {
        char newNarrow[1024];
        std::strcpy(newNarrow, c.oldNarrow);
        ASSERT_TRUE(nextVolumeName(newNarrow, sizeof newNarrow, c.extensionScheme)) << c.what;
        WideChar newWide[1024];
        ASSERT_TRUE(nextWideVolumeName(c.oldNarrow, c.oldWide.c_str(), newNarrow, newWide)) << c.what;
        EXPECT_EQ(std::u16string(newWide), c.newWide) << c.what;
    }
}
