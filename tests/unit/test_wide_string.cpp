// The wide string routines the name code relies on.
#include <gtest/gtest.h>

#include <string>

#include "text/wide_string.h"

namespace {

// wideCopy returns the position one past the terminator it copied, and wideAppend writes after the
// existing text.
TEST(WideString, LengthCopyAndAppend) {
    EXPECT_EQ(wideLength(u""), 0u);
    EXPECT_EQ(wideLength(u"abc"), 3u);
    WideChar buf[16];
    WideChar* end = wideCopy(buf, u"abc");
    EXPECT_EQ(end, buf + 4) << "position after the copied terminator";
    wideAppend(buf, u"de");
    EXPECT_EQ(std::u16string(buf), u"abcde");
}

TEST(WideString, BoundedCopyAddsNoTerminatorWhenCut) {
    WideChar buf[8];
    // Filling the buffer with '#' shows which units the copy wrote.
    std::fill(buf, buf + 8, WideChar('#'));
    // When cut at n units, the copy ends right after the last unit without writing a terminator.
    WideChar* end = wideCopyN(buf, u"abcdef", 3);
    EXPECT_EQ(end, buf + 3);
    EXPECT_EQ(std::u16string(buf, 4), u"abc#");

    std::fill(buf, buf + 8, WideChar('#'));
    end = wideCopyN(buf, u"ab", 6);
    EXPECT_EQ(end, buf + 3) << "stops after the terminator";
    EXPECT_EQ(buf[3], '#');

    std::fill(buf, buf + 8, WideChar('#'));
    end = wideCopyN(buf, u"ab", 0);
    EXPECT_EQ(end, buf + 1) << "at least one unit";
    EXPECT_EQ(buf[0], 'a');
}

// With room for 4 units, 3 characters fit and the fourth unit holds the terminator.
TEST(WideString, LimitedCopyAlwaysTerminates) {
    WideChar buf[4];
    wideCopyLimited(buf, u"abcdef", 4);
    EXPECT_EQ(std::u16string(buf), u"abc");
}

TEST(WideString, Searches) {
    const WideChar* s = u"a\\b\\c";
    EXPECT_EQ(wideFind(s, '\\'), s + 1);
    EXPECT_EQ(wideFindLast(s, '\\'), s + 3);
    EXPECT_EQ(wideFind(s, 'z'), nullptr);
    EXPECT_EQ(wideFindLast(s, 'z'), nullptr);
    EXPECT_EQ(wideFind(s, 0), nullptr) << "the terminator is not an occurrence";
    const WideChar* n = u"na?me*";
    // wideFindAny returns the first unit that matches any listed unit, here '?' at index 2.
    EXPECT_EQ(wideFindAny(n, u"*?"), n + 2);
    EXPECT_EQ(wideFindAny(u"plain", u"*?"), nullptr);
}

TEST(WideString, DecimalValue) {
    // Only leading digits count. Parsing stops at the first non-digit, a leading space or sign
    // gives 0, and the largest 32-bit value is read exactly.
    struct Case {
        const WideChar* text;
        uint32_t value;
    } cases[] = {
        {u"123abc", 123}, {u"abc", 0}, {u"", 0}, {u"007", 7}, {u" 12", 0}, {u"-5", 0}, {u"4294967295", 4294967295u},
    };
    for (const Case& c : cases) EXPECT_EQ(wideDecimalValue(c.text), c.value);
}

}  // namespace
