// The bounded formatter against the C library's snprintf on every form it
// understands, its cutting and counting, and what it leaves alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/format_text.h"

namespace {

template <typename T>
void expectAsC(const char* format, T value) {
    char expected[128], got[128];
    int expectedLength = std::snprintf(expected, sizeof expected, format, value);
    int gotLength = formatText(got, sizeof got, format, value);
    EXPECT_STREQ(got, expected) << "format \"" << format << "\"";
    EXPECT_EQ(gotLength, expectedLength) << "format \"" << format << "\"";
}

}  // namespace

TEST(FormatText, NumbersAsTheCLibraryFormatsThem) {
    const char* signedFormats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%.3d", "%8.3d", "%-08d|", "%.0d", "%012d"};
    const int signedValues[] = {0, 1, -1, 42, -42, 99999, INT_MAX, INT_MIN};
    for (const char* f : signedFormats)
        for (int v : signedValues) expectAsC(f, v);

    const char* unsignedFormats[] = {"%u", "%x", "%X", "%08x", "%8x", "%-8x|", "%.0u", "%.10u"};
    const unsigned unsignedValues[] = {0u, 1u, 255u, 0xDEADBEEFu, 0xFFFFFFFFu};
    for (const char* f : unsignedFormats)
        for (unsigned v : unsignedValues) expectAsC(f, v);

    // Every length letter reads an argument of its own width.
    const long long wide[] = {0, -1, LLONG_MIN, LLONG_MAX, 0x123456789ALL};
    for (long long v : wide) {
        expectAsC("%lld", v);
        expectAsC("%llu", static_cast<unsigned long long>(v));
        expectAsC("%llx", static_cast<unsigned long long>(v));
        expectAsC("%jd", static_cast<intmax_t>(v));
    }
    expectAsC("%ld", LONG_MIN);
    expectAsC("%lu", ULONG_MAX);
    expectAsC("%zu", SIZE_MAX);
    expectAsC("%zx", size_t(0xABCDEF));
    expectAsC("%hd", 70000);   // cut to short
    expectAsC("%hu", 70000);
    expectAsC("%hhu", 300);    // cut to unsigned char
    expectAsC("%hhd", 200);
}

TEST(FormatText, TextsAndCharactersAsTheCLibraryFormatsThem) {
    const char* formats[] = {"%s", "%10s|", "%-10s|", "%.3s", "%5.2s|", "%.0s|", "<%s>"};
    const char* texts[] = {"", "abc", "abcdefghijkl", "\xC4\xE9 ansi"};
    for (const char* f : formats)
        for (const char* t : texts) expectAsC(f, t);
    expectAsC("%c", 'x');
    expectAsC("%3c|", 'y');
    expectAsC("%-3c|", 'z');
    expectAsC("%c:\\", 'C');
    expectAsC("100%%: %s", "done");

    // Several conversions in one format take their arguments in order.
    char out[128];
    EXPECT_EQ(formatText(out, sizeof out, "%s.%u.tmp", "name", 17u), 11);
    EXPECT_STREQ(out, "name.17.tmp");
    formatText(out, sizeof out, "-el %s \"-d%s\"%s \"-sp%s\"", "-s2", "C:\\a b", "", "/x");
    EXPECT_STREQ(out, "-el -s2 \"-dC:\\a b\" \"-sp/x\"");
    formatText(out, sizeof out, "%s%sztmp%d", "dir", "\\", -3);
    EXPECT_STREQ(out, "dir\\ztmp-3");
}

TEST(FormatText, CutsTheOutputButCountsTheWholeText) {
    struct Case {
        size_t size;
        const char* expected;
    } cases[] = {
        {100, "abcdefgh-12345"},
        {15, "abcdefgh-12345"},  // exactly fits with its terminator
        {14, "abcdefgh-1234"},
        {9, "abcdefgh"},
        {5, "abcd"},              // cut inside the %s
        {1, ""},
    };
    for (const Case& c : cases) {
        char out[101];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(formatText(out, c.size, "%s-%d", "abcdefgh", 12345), 14) << c.size;
        EXPECT_STREQ(out, c.expected) << c.size;
        EXPECT_EQ(out[c.size], '#') << "written past " << c.size;
    }
    // Size 0: nothing written, not even a terminator.
    char untouched[4] = {'x', 'y', 'z', 0};
    EXPECT_EQ(formatText(untouched, 0, "%s", "longer"), 6);
    EXPECT_STREQ(untouched, "xyz");
    // A huge width is only counted past the end of the buffer.
    char small[8];
    EXPECT_EQ(formatText(small, sizeof small, "%99999d", 1), 99999);
    EXPECT_STREQ(small, "       ");
}

TEST(FormatText, LeavesWhatItDoesNotUnderstandAsItStands) {
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%f|%s", "%f|next"},        // no floating point: copied, the argument stays for %s
        {"%e%g%p|%s", "%e%g%p|next"},
        {"%*d|%s", "%*d|next"},      // widths from arguments are not taken
        {"%+d|%s", "%+d|next"},
        {"%#x|%s", "%#x|next"},
        {"%n|%s", "%n|next"},        // never writes through an argument
        {"%s|100%", "next|100%"},    // a '%' at the end
        {"%s|%-5", "next|%-5"},      // a cut conversion at the end
    };
    for (const Case& c : cases) {
        char out[64];
        formatText(out, sizeof out, c.format, "next");
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    char out[16];
    formatText(out, sizeof out, "[%s]", static_cast<const char*>(nullptr));
    EXPECT_STREQ(out, "[(null)]");
}
