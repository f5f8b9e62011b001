// What the command-line tools print of outside text: control characters
// escaped for the terminal, JSON strings escaped for scripts, and the text
// of the progress line.
#include <gtest/gtest.h>

#include <string>

#include "tools/console/printable_text.h"
#include "tools/console/progress_line.h"

TEST(PrintableText, ControlCharactersAreEscapedAndTheRestStays) {
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"plain", "docs/readme.txt", "docs/readme.txt"},
        {"clear screen", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"bell, return, line feed, tab", "\a\r\n\t", "\\x07\\x0d\\x0a\\x09"},
        {"delete", "a\x7f", "a\\x7f"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"C1 CSI (UTF-8)", "\xC2\x9B" "31m", "\\u009b31m"},
        {"C1 next line", "x\xC2\x85y", "x\\u0085y"},
        {"right-to-left override", "txt\xE2\x80\xAE.exe", "txt\\u202e.exe"},
        {"isolates", "\xE2\x81\xA6\xE2\x81\xA9", "\\u2066\\u2069"},
        {"letters beyond ASCII stay", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5 \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"no-break space stays", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        {"backslash stays", "C:\\dir\\x1b", "C:\\dir\\x1b"},
        {"stray continuation byte", "a\x80z", "a\\x80z"},
        {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"cut sequence at the end", "ab\xE6\x97", "ab\\xe6\\x97"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    // The label names the failing case.
    for (const Case& c : cases) EXPECT_EQ(printableText(c.in), c.out) << c.what;
}

TEST(PrintableText, JsonStringsEscapeQuotesBackslashesAndControls) {
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"plain", "a/b.txt", "\"a/b.txt\""},
        {"quote and backslash", "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"controls", "\x1b[2J\r\n\a", "\"\\u001b[2J\\u000d\\u000a\\u0007\""},
        {"C1 and override", "\xC2\x81\xE2\x80\xAE", "\"\\u0081\\u202e\""},
        {"letters stay", "\xC3\xBC\xE6\x97\xA5", "\"\xC3\xBC\xE6\x97\xA5\""},
        {"invalid bytes become U+FFFD", "a\xFF", "\"a\xEF\xBF\xBD\""},
        {"empty", "", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.what;
}

// Example: 25 MB of 100 MB after 5 s gives 5.0 MB/s, and 75 MB left at that speed gives 0:15. A
// zero total drops the percent and the time left, and 0.1 s shows no speed yet. A done count above
// the total prints as the total. 9999 MB left at 1 MB/s is 9999 s, shown as 2:46:39.
TEST(ProgressLine, TextShowsBytesPercentSpeedAndTimeLeft) {
    struct Case {
        uint64_t done, total;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 0, 0, "0.0 MB"},
        {1500000, 0, 2, "1.5 MB  0.8 MB/s"},  // no total: no percent, no time left
        {0, 100000000, 0, "0.0 MB of 100.0 MB    0%"},
        {25000000, 100000000, 0.1, "25.0 MB of 100.0 MB   25%"},  // too early for a speed
        {25000000, 100000000, 5, "25.0 MB of 100.0 MB   25%  5.0 MB/s  0:15 left"},
        {50000000, 100000000, 100, "50.0 MB of 100.0 MB   50%  0.5 MB/s  1:40 left"},
        {1000000, 10000000000ull, 1, "1.0 MB of 10000.0 MB    0%  1.0 MB/s  2:46:39 left"},
        {100000000, 100000000, 4, "100.0 MB of 100.0 MB  100%  25.0 MB/s  0:00 left"},
        {120000000, 100000000, 4, "100.0 MB of 100.0 MB  100%  25.0 MB/s  0:00 left"},  // more than announced
    };
    // The done and total values identify the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::format(c.done, c.total, c.seconds), c.text) << c.done << " of " << c.total;
}

TEST(ProgressLine, DisabledLineWritesNothing) {
    // The buffer is zero-filled so whatever is written still ends as a C string.
    char buffer[256] = {0};
    FILE* out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    {
        // The inner scope destroys the line before the stream closes, so any output from its
        // destructor is caught too.
        ProgressLine line(out, false);
        line.start(100);
        line.update(50);
        line.clear();
    }
    // Closing flushes the memory stream into buffer, so the buffer is read only after this.
    std::fclose(out);
    EXPECT_STREQ(buffer, "");
}

TEST(ProgressLine, EnabledLineRedrawsInPlaceAtMostTenTimesASecondAndErasesItself) {
    char buffer[4096] = {0};
    FILE* out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    {
        ProgressLine line(out, true);
        line.start(1000000);
        // A thousand updates in a tight loop all fall within one 100 ms interval.
        for (int i = 0; i < 1000; i++) line.update(uint64_t(i) * 1000);  // far within 100 ms
        line.clear();
    }
    std::fclose(out);
    const std::string text = buffer;
    // The first update draws at once; the others come within far less time
    // than a thousand tenths of a second, so hardly any of them draws.
    EXPECT_EQ(text.compare(0, 26, "\r0.0 MB of 1.0 MB    0%\x1b[K"), 0) << text;
    // Each draw with a total ends in the percent sign followed by erase-to-end-of-line, so
    // counting that pair counts draws.
    size_t draws = 0;
    // Stepping past each hit keeps find from matching the same draw again.
    for (size_t at = 0; (at = text.find("%\x1b[K", at)) != std::string::npos; at++) draws++;
    EXPECT_LT(draws, 20u) << text;
    // clear returns to the line start and erases it, which leaves these four bytes last.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");
}
