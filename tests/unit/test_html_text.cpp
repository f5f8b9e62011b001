// The text view's conversions: what counts as HTML, plain text made into
// HTML for the browser, and HTML made into plain text for the edit control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/html_text.h"

namespace {

std::string toHtml(const std::string& text) {
    std::vector<char> buffer(htmlBufferSize(text.size()));
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = 0;
    textToHtml(buffer.data(), buffer.size());
    return buffer.data();
}

std::string toPlain(const std::string& html) {
    GrowArray<char> out;
    htmlToPlain(html.c_str(), out);
    return std::string(out.data(), out.size() - 1);
}

TEST(HasClosingTag, Table) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"plain text", false},
        {"<b>bold</b>", true},
        {"</>", true},                              // '>' two characters after the '<'
        {"a</", false},
        {"< /b>", false},
        {"<br>", false},                            // an opening tag alone
        {"</" + std::string(17, 'x') + ">", true},   // '>' 19 characters after
        {"</" + std::string(18, 'x') + ">", false},  // 20 after: too far
        {"1 </ 2 > 3", true},
    };
    for (const Case& c : cases) EXPECT_EQ(hasClosingTag(c.text.c_str()), c.expected) << c.text;
}

TEST(TextToHtml, Table) {
    struct Case {
        const char* text;
        const char* body;  // after the style
    };
    const Case cases[] = {
        {"", ""},
        {"one\r\ntwo", "one\r\ntwo"},                      // a paragraph's lines flow together
        {"one\r\n\r\ntwo", "one<br>two"},                  // a blank line: one break
        {"one\r\n\r\n\r\n\r\ntwo", "one<br><br><br>two"},
        {"end\r\n\r\n", "end<br>"},
        {"a b", "a b"},
        {"a  b", "a &nbsp;b"},
        {"a   b", "a &nbsp;&nbsp;b"},
        {"  lead", " &nbsp;lead"},
        {"x < y & z", "x < y & z"},                        // copied as it is
        {"lf\n\nonly", "lf\n\nonly"},                      // only CR LF pairs count
    };
    for (const Case& c : cases) EXPECT_EQ(toHtml(c.text), std::string(kPlainTextStyle) + c.body) << c.text;
}

TEST(TextToHtml, WorstCaseFitsItsBuffer) {
    std::string blanks(5000, ' ');
    std::string html = toHtml(blanks);
    EXPECT_EQ(html.size(), kPlainTextStyleLength + 1 + 4999 * 6);
}

TEST(HtmlToPlain, Table) {
    struct Case {
        const char* html;
        const char* plain;
    };
    const Case cases[] = {
        {"<p>One</p>Two", "One\r\n\r\nTwo"},
        {"a<br>b<BR>c", "a\r\nb\r\nc"},
        {"a<br/>b", "ab"},                                  // only "<br>" itself breaks
        {"<style>p{}</style>text</b>", "text"},
        {"<STYLE>x</Style>y", "y"},
        {"<style>never closed", ""},
        {"line\r\nbreaks</b>", "line breaks"},             // HTML: its own breaks are blanks
        {"line\r\nbreaks", "line\r\nbreaks"},               // no closing tag: kept
        {"\r\nstart</b>", " start"},                        // a blank at the very start
        {"x &amp; y</b>", "x y"},                           // entity dropped, blanks not doubled
        {"a & b and more text here; x</b>", "a & b and more text here; x"},  // ';' too far
        {"a &nbsp;&nbsp;b", "a &nbsp;&nbsp;b"},             // no closing tag: entities stay
        {"a   b", "a b"},
        {"<a href=\"x\">link</a>", "link"},
        {"unclosed <tag", "unclosed "},
    };
    for (const Case& c : cases) EXPECT_EQ(toPlain(c.html), c.plain) << c.html;
}

TEST(HtmlToPlain, PlainTextThroughBothConversions) {
    EXPECT_EQ(toPlain(toHtml("First line\r\nflows on.\r\n\r\nSecond   paragraph.")),
              "First line flows on.\r\nSecond paragraph.");
}

TEST(HtmlToPlain, DefaultIntroductionRunsItsItemsTogether) {
    const std::string intro =
        " <ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"
        " <li>Use <b>Browse</b> button to select the destination"
        " folder from the folders tree. It can be also entered"
        " manually.</lI><br><br>"
        " <lI>If the destination folder does not exist, it will be"
        " created automatically before extraction.</lI></ul>";
    EXPECT_EQ(toPlain(intro),
              " Press Install button to start extraction.\r\n\r\n Use Browse button to select the destination"
              " folder from the folders tree. It can be also entered manually.\r\n\r\n If the destination folder"
              " does not exist, it will be created automatically before extraction.");
}

}  // namespace
