// Conversions between UTF-8, UTF-16, UTF-16 byte pairs and the ANSI code
// page, and the lead-byte-aware searches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/char_conv.h"

namespace {

// Fills capacity + 1 units with 0xFFFF, so the unit at index capacity can only still hold 0xFFFF
// if utf8ToWide wrote no more than capacity units, terminator included. The returned text runs up
// to the first zero unit, and consumed is the distance from the input's start to the pointer
// utf8ToWide returns.
std::u16string decode(const std::string& utf8, size_t capacity, size_t* consumed = nullptr) {
    std::vector<WideChar> out(capacity + 1, 0xFFFF);
    const char* end = utf8ToWide(utf8.c_str(), out.data(), capacity);
    if (consumed) *consumed = static_cast<size_t>(end - utf8.c_str());
    EXPECT_EQ(out[capacity], 0xFFFF) << "wrote past the capacity";
    return std::u16string(out.data());
}

struct Utf8Case {
    const char* label;
    std::string input;
    size_t capacity;
    std::u16string expected;
    // Byte offset of that pointer. For "ab\xA9cd" decoding stops with "ab", yet the expected
    // position is 3, one byte past the stray continuation byte.
    size_t consumed;  // position returned, from the start
};

// Each Utf8Case below runs as its own instance of the test, named after its label.
class Utf8ToWide : public ::testing::TestWithParam<Utf8Case> {};

// Capacity counts the terminator. "abcdef" with capacity 4 gives "abc" plus the terminator, and
// the expected position is 4. A four-byte sequence becomes a surrogate pair, which needs two free
// units: with capacity 3 after "ab" it is dropped, with capacity 5 it fits.
TEST_P(Utf8ToWide, DecodesAndStopsWhereExpected) {
    const Utf8Case& c = GetParam();
    size_t consumed = 0;
    EXPECT_EQ(decode(c.input, c.capacity, &consumed), c.expected);
    EXPECT_EQ(consumed, c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWide,
    ::testing::Values(
        Utf8Case{"ascii", "\x41", 16, u"\x0041", 1},
        Utf8Case{"two bytes", "\xC3\xA9", 16, u"\x00E9", 2},
        Utf8Case{"three bytes", "\xE2\x82\xAC", 16, u"\x20AC", 3},
        Utf8Case{"four bytes as a pair", "\xF0\x9F\x98\x80", 16, u"\xD83D\xDE00", 4},
        Utf8Case{"lone continuation byte", "ab\xA9" "cd", 16, u"ab", 3},
        Utf8Case{"missing continuation", "x\xC3\x41", 16, u"x", 2},
        Utf8Case{"truncated at the terminator", "x\xE2\x82", 16, u"x", 2},
        Utf8Case{"byte F8 and above", "\xF8\x80\x80\x80\x80", 16, u"", 1},
        Utf8Case{"pair needs two free units", "ab\xF0\x9F\x98\x80", 3, u"ab", 6},
        Utf8Case{"pair fits", "ab\xF0\x9F\x98\x80", 5, u"ab\xD83D\xDE00", 6},
        Utf8Case{"capacity cuts a plain text", "abcdef", 4, u"abc", 4},
        Utf8Case{"above U+10FFFF", "a\xF4\x90\x80\x80" "b", 16, u"a", 5},
        Utf8Case{"overlong form accepted", "\xC0\xAF", 16, u"/", 2},
        Utf8Case{"encoded surrogate accepted", "\xED\xA0\x80", 16, u"\xD800", 3},
        Utf8Case{"capacity 1 leaves only the terminator", "abc", 1, u"", 1}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
        // GoogleTest names may hold only letters, digits and underscores, so every other character
        // of the label becomes '_', as in "four_bytes_as_a_pair".
        std::string n = info.param.label;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Each unit is written low byte first. The count is 6, yet writing stops after the terminator at
// index 4: 10 bytes are written, and the 0x1234 after it never reaches the buffer. Reading back
// also stops at the terminator, so back[5] keeps its fill value.
TEST(Utf16Bytes, RoundTripsLowByteFirstAndStopsAtTerminator) {
    const WideChar text[] = {0x0041, 0x20AC, 0xD83D, 0xDE00, 0, 0x1234};
    uint8_t bytes[12];
    std::memset(bytes, 0xEE, sizeof bytes);
    wideToUtf16Bytes(text, bytes, 6);
    const uint8_t expected[10] = {0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 10));
    EXPECT_EQ(bytes[10], 0xEE) << "wrote after the terminator";

    WideChar back[6];
    std::fill(back, back + 6, WideChar(0x7777));
    utf16BytesToWide(bytes, back, 6);
    EXPECT_EQ(std::u16string(back), std::u16string(text));
    EXPECT_EQ(back[5], 0x7777);
}

// With a count of 2 and no terminator among those units, only 'a' and 'b' are written. bytes[3] is
// the high byte of 'b', and bytes[4] keeps the fill, so no terminator is added.
TEST(Utf16Bytes, StopsAfterTheCountWithoutTerminator) {
    const WideChar text[] = {'a', 'b', 'c', 0};
    uint8_t bytes[8];
    std::memset(bytes, 0xEE, sizeof bytes);
    wideToUtf16Bytes(text, bytes, 2);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes[4], 0xEE);
}

// The POSIX build uses Windows-1252 as the ANSI code page.
TEST(AnsiConversion, RoundTripsWindows1252) {
    const char narrow[] = "caf\xE9 \x80 \x8A";
    WideChar wide[32];
    ASSERT_TRUE(ansiToWide(narrow, wide, 32));
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9 \u20AC \u0160");
    char back[32];
    ASSERT_TRUE(wideToAnsi(wide, back, sizeof back));
    EXPECT_STREQ(back, narrow);
}

// Both sizes count the terminator: "abcd" needs five units and fails in four, "abc" fits. Three
// bytes are likewise too few for "abc" in the narrow direction.
TEST(AnsiConversion, FailsWhenTheOutputIsTooSmall) {
    WideChar wide[4];
    EXPECT_FALSE(ansiToWide("abcd", wide, 4)) << "the terminator needs a fifth unit";
    EXPECT_TRUE(ansiToWide("abc", wide, 4));
    char narrow[3];
    EXPECT_FALSE(wideToAnsi(u"abc", narrow, 3));
}

// A unit with no Windows-1252 form is replaced by '?', and the conversion still reports success.
TEST(AnsiConversion, UnmappableUnitsBecomeQuestionMarks) {
    char narrow[8];
    ASSERT_TRUE(wideToAnsi(u"a\u4E2Db", narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "a?b");
}

// The source and destination are the same buffer, so both directions work in place. The last check
// converts through the form that takes no output buffer and reads the returned text.
TEST(OemConversion, MapsCodePage437ToAnsiInPlace) {
    char name[] = "\x82t\x8E";  // e-acute, t, A-umlaut in code page 437
    oemToAnsi(name, name, sizeof name);
    EXPECT_STREQ(name, "\xE9t\xC4");
    ansiToOem(name, name, sizeof name);
    EXPECT_STREQ(name, "\x82t\x8E");
    EXPECT_STREQ(oemToAnsiStatic("\x81"), "\xFC");
}

// Lead-byte handling with a simulated double-byte code page.
class DoubleByteCodePage : public ::testing::Test {
protected:
    // Copies all 257 entries before marking 0x81-0x9F and 0xE0-0xFC, plus the entry at index 256,
    // as lead bytes. TearDown copies them back, so the global table is unchanged for every later
    // test.
    void SetUp() override {
        std::memcpy(saved_, leadByteTable, sizeof saved_);
        for (int b = 0x81; b <= 0x9F; b++) leadByteTable[b] = 1;
        for (int b = 0xE0; b <= 0xFC; b++) leadByteTable[b] = 1;
        leadByteTable[256] = 1;
    }
    void TearDown() override { std::memcpy(leadByteTable, saved_, sizeof saved_); }
    uint8_t saved_[257];
};

// findChar steps over whole characters, so the 0x5C that trails lead byte 0x95 is not a match and
// the first real backslash sits at offset 4. In "x\\y\x95\x5C" findLastChar returns the backslash
// at offset 1, not the trail byte at the end.
TEST_F(DoubleByteCodePage, FindCharSkipsTrailBytes) {
    // 0x95 0x5C is one character whose trail byte is a backslash.
    const char name[] = "a\x95\x5C" "b\\c";
    const char* found = findChar(name, '\\');
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found - name, 4);
    const char only[] = "\x95\x5C";
    EXPECT_EQ(findChar(only, '\\'), nullptr);
    EXPECT_EQ(findLastChar(only, '\\'), nullptr);
    const char* last = findLastChar("x\\y\x95\x5C", '\\');
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[1], 'y');
}

// A lead byte right before the terminator advances by one byte only, so nextChar never steps over
// the terminator. Searching for 0 returns the terminator's own position, 3.
TEST_F(DoubleByteCodePage, LeadByteBeforeTerminatorIsOneByte) {
    const char name[] = "ab\x95";
    EXPECT_EQ(nextChar(name + 2), name + 3);
    EXPECT_EQ(nextChar(name), name + 1);
    EXPECT_EQ(findChar(name, 'z'), nullptr);
    EXPECT_EQ(findChar(name, 0), name + 3);
}

// After buildLeadByteTable on the single-byte code page every entry is 0, including index 256. So
// 0x95 is one character, and the backslash right after it is found at offset 1.
TEST(SingleByteCodePage, EveryByteIsOneCharacter) {
    buildLeadByteTable();
    for (int b = 0; b < 257; b++) EXPECT_EQ(leadByteTable[b], 0) << b;
    const char name[] = "\x95\\x";
    EXPECT_EQ(findChar(name, '\\'), name + 1);
}

}  // namespace
