// Wildcard masks over names and paths.
#include <gtest/gtest.h>

#include <string>

#include "files/masks.h"

namespace {

// One row of the wildcard table: the mask, the name, whether case matters, and the expected
// result.
struct WildcardCase {
    const char* mask;
    const char* name;
    bool caseSensitive;
    bool match;
};

// The table shows these rules. "*.*" matches any name, including one without a dot and the empty
// name. "*." matches only names with no extension ("README." counts). "name." and "name.*" both
// match a dotless "name". An empty mask matches only the empty name. With caseSensitive true, both
// the extension form and plain names must match in case.
TEST(WildcardMatch, Table) {
    const WildcardCase cases[] = {
        {"*.*", "README", false, true},
        {"*.*", "a.b.c", false, true},
        {"*.*", "", false, true},
        {"*.", "README", false, true},
        {"*.", "README.", false, true},
        {"*.", "README.TXT", false, false},
        {"*.txt", "a.TXT", false, true},       // extension shortcut
        {"*.txt", "a.TXT", true, false},
        {"*.txt", "a.b.txt", false, true},     // general search from the first dot
        {"*.txt", "a.txt.b", false, false},
        {"*.txt", "atxt", false, false},
        {"*.t?t", "a.b.tXt", false, true},
        {"*", "anything", false, true},
        {"*", "", false, true},
        {"a*", "abc", false, true},
        {"a*c", "abbbc", false, true},
        {"a*c", "abbbd", false, false},
        {"*b*", "abc", false, true},
        {"?", "", false, false},
        {"?", "x", false, true},
        {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},
        {"name.", "name", false, true},
        {"name.*", "name", false, true},
        {"name.txt", "NAME.TXT", false, true},
        {"name.txt", "NAME.TXT", true, false},
        {"name", "name2", false, false},
        {"", "", false, true},
        {"", "x", false, false},
        {"file.i", "FILE.I", false, true},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(wildcardMatch(c.mask, c.name, c.caseSensitive), c.match)
            << "mask '" << c.mask << "' name '" << c.name << "' cs " << c.caseSensitive;
}

// Masks with many stars against long names: each mask and name position is
// tried once, so these finish at once instead of backtracking for hours.
TEST(WildcardMatch, ManyStarsAgainstLongNames) {
    // 600 'a's against masks of ten segments. The first mask can only fail at its closing 'b',
    // once every placement of its stars is ruled out. The second needs at least ten 'a's, and 600
    // supply them.
    const std::string as(600, 'a');
    EXPECT_FALSE(wildcardMatch("a*a*a*a*a*a*a*a*a*b", as.c_str(), false));
    EXPECT_TRUE(wildcardMatch("a*a*a*a*a*a*a*a*a*a", as.c_str(), false));
    EXPECT_TRUE(wildcardMatch("*a*?*a*a*a*?*a*", as.c_str(), false));
    // Seven stars and 110 bytes of 0xB9 against 300 such bytes plus a final 'x'. The mask ends in
    // 0xB9 and the name in 'x', so the match must fail. These bytes above 0x7F also pass through
    // the case-insensitive comparison.
    const std::string mixed = "*******" + std::string(110, '\xb9');
    EXPECT_FALSE(wildcardMatch(mixed.c_str(), (std::string(300, '\xb9') + "x").c_str(), false));
    // Doubled stars behave like single ones: "**b**" covers "ab" and ".**" covers ".c".
    EXPECT_TRUE(wildcardMatch("**b**.**", "ab.c", false));
}

// One row of the maskMatch table: mode holds one of the Match... constants.
struct MaskCase {
    const char* mask;
    const char* name;
    int mode;
    bool match;
};

// MatchNames compares only the name part. Under MatchPath a wildcard-free mask also covers a
// folder and its content, but a mask's folder must equal the name's folder. MatchExactPath wants
// the whole path equal. MatchSubPath also accepts deeper folders. MatchSubPathWild accepts them
// only when the mask has a wildcard, and a mask without a folder restricts nothing. With the last
// argument false, case is ignored.
TEST(MaskMatch, Table) {
    const MaskCase cases[] = {
        {"*.txt", "dir\\a.txt", MatchNames, true},
        {"*.txt", "dir\\a.doc", MatchNames, false},
        {"dir", "dir\\sub\\a.txt", MatchPath, true},          // a folder mask covers its content
        {"dir", "dir", MatchExactPath, true},
        {"dir", "dir\\a.txt", MatchExactPath, false},
        {"dir\\*.txt", "dir\\a.txt", MatchPath, true},
        {"dir\\*.txt", "other\\a.txt", MatchPath, false},
        {"dir\\*.txt", "dir\\sub\\a.txt", MatchPath, false},
        {"dir\\*.txt", "dir\\sub\\a.txt", MatchSubPath, true},
        {"dir\\*.txt", "dir\\sub\\a.txt", MatchSubPathWild, true},
        {"dir\\a.txt", "dir\\sub\\a.txt", MatchSubPathWild, false},  // no wildcard: paths must be equal
        {"dir\\a.txt", "dir\\sub\\a.txt", MatchSubPath, true},
        {"dir\\a.txt", "dir\\a.txt", MatchSubPathWild, true},
        {"d*\\a.txt", "dir\\a.txt", MatchSubPathWild, true},         // wildcard in the path
        {"d*\\a.txt", "xir\\a.txt", MatchSubPathWild, false},
        {"*.txt", "any\\deep\\a.txt", MatchSubPathWild, true},       // empty mask path restricts nothing
        {"DIR\\*.TXT", "dir\\a.txt", MatchPath, true},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(maskMatch(c.mask, c.name, c.mode, false), c.match)
            << "mask '" << c.mask << "' name '" << c.name << "' mode " << c.mode;
}

// A name part that starts with "__zam_" in any case never matches, at the top level or below a
// folder, even against "*" or against itself. The loop runs through the modes as consecutive ints
// from MatchNames to MatchSubPathWild.
TEST(MaskMatch, NeverMatchesTheModulesOwnTemporaryFiles) {
    const char* names[] = {"__zam_tmp", "dir\\__ZAM_x.txt", "__Zam_"};
    for (int mode = MatchNames; mode <= MatchSubPathWild; mode++)
        for (const char* name : names) {
            EXPECT_FALSE(maskMatch("*", name, mode, false)) << name << " mode " << mode;
            EXPECT_FALSE(maskMatch(name, name, mode, false)) << name << " mode " << mode;
        }
    // Only that prefix, underscore included, at the very start of the name part is refused:
    // "__zam" lacks the underscore and "x__zam_" has it in the middle.
    EXPECT_TRUE(maskMatch("*", "__zam", MatchNames, false));
    EXPECT_TRUE(maskMatch("*", "x__zam_", MatchNames, false));
}

// A name matching an exclusion mask is excluded. When an include list is given, a name must also
// match one of its masks: "src\main.c" is excluded for missing it, and "docs\guide.tmp" stays
// excluded although it matches an include. The folder mask "cache" excludes "cache\file".
TEST(MaskLists, ExclusionAndInclusion) {
    const char* exclude[] = {"*.tmp", "cache"};
    const char* include[] = {"docs\\*.*", "readme.txt"};
    struct Case {
        const char* name;
        bool withInclude;
        bool excluded;
    } cases[] = {
        {"a.tmp", false, true},
        {"dir\\a.tmp", false, true},
        {"cache\\file", false, true},
        {"a.txt", false, false},
        {"docs\\guide.txt", true, false},
        {"docs\\guide.tmp", true, true},
        {"src\\main.c", true, true},
        {"readme.txt", true, false},
        {"C:\\..\\readme.txt", true, false},  // names are stripped before matching
    };
    for (const Case& c : cases)
        EXPECT_EQ(isExcluded(c.name, exclude, 2, c.withInclude ? include : nullptr, c.withInclude ? 2 : 0),
                  c.excluded)
            << c.name;
    // The UNC prefix is dropped before the name is compared, so "\\srv\share\readme.txt" matches
    // "readme.txt".
    EXPECT_TRUE(matchesAnyMask("\\\\srv\\share\\readme.txt", include + 1, 1, MatchNames));
    EXPECT_FALSE(matchesAnyMask("readme.txt", include, 0, MatchNames)) << "an empty list matches nothing";
    const char* stripMask[] = {"C:\\*.txt"};
    EXPECT_TRUE(matchesAnyMask("b.txt", stripMask, 1, MatchSubPathWild)) << "masks are stripped too";
}

}  // namespace
