// Comment text: UTF-8 input becomes the ANSI (Windows-1252) text the archive carries.
#include <gtest/gtest.h>

#include "text_encoding.h"

using namespace zampack;

TEST(ZampackText, Utf8BecomesWindows1252) {
    struct Case {
        std::string in, out;
        size_t replaced;
    } cases[] = {
        {"Title=Setup\r\nPath=C:\\x\n", "Title=Setup\r\nPath=C:\\x\n", 0},
        {"\xEF\xBB\xBFText=hi", "Text=hi", 0},                           // byte order mark dropped
        {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF", 0},                     // Latin-1 range
        {"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xB8", "\x80 \x93q\x94 \x9F", 0},  // 0x80..0x9F
        {"\xD0\x96 \xF0\x9F\x98\x80!", "? ?!", 2},                       // no ANSI form
        {"\xC2\x81", "?", 1},                                            // C1 control: unused byte
        {"plain \xE9t\xE9", "plain \xE9t\xE9", 0},                       // not UTF-8: taken as ANSI
        {"", "", 0},
    };
    for (const Case& c : cases) {
        size_t replaced = 99;
        EXPECT_EQ(utf8ToWindows1252(c.in, &replaced), c.out) << c.in;
        EXPECT_EQ(replaced, c.replaced) << c.in;
    }
}

TEST(ZampackText, MalformedUtf8IsRecognised) {
    const char* bad[] = {
        "\xC3",              // cut short
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\x80",              // stray continuation
        "\xFF",
    };
    for (const char* s : bad) EXPECT_FALSE(isValidUtf8(s)) << s;
    EXPECT_TRUE(isValidUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
}
