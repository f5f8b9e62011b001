// The pieces of the setup script reader: line reading with the cut at 4095
// characters, the six parameters with their quoting, text blocks, and the
// Path and TempMode helpers.
#include <gtest/gtest.h>

#include <string>

#include "script/script_keywords.h"
#include "script/script_line.h"
#include "script/script_parameters.h"
#include "script/setup_script.h"
#include "script/text_block.h"

namespace {

std::vector<std::string> lines(const std::string& text, bool wantValue) {
    std::vector<std::string> out;
    ScriptLine line;
    for (const char* p = text.c_str(); (p = readScriptLine(p, wantValue, line)) != nullptr;) {
        std::string s = line.key;
        if (line.hasEquals) s += std::string("=>") + line.value;
        if (line.cut) s += " [cut]";
        out.push_back(s);
    }
    return out;
}

TEST(ReadScriptLine, Table) {
    using V = std::vector<std::string>;
    EXPECT_EQ(lines("", true), V{});
    EXPECT_EQ(lines("a=b\r\nc", true), (V{"a=>b", "c"}));
    EXPECT_EQ(lines("a=b=c", true), V{"a=>b=c"});
    EXPECT_EQ(lines("a=b=c", false), V{"a=b=c"});
    EXPECT_EQ(lines("=v", true), V{"=>v"});
    EXPECT_EQ(lines("\r\n\r\nx", true), (V{"", "", "x"}));
    EXPECT_EQ(lines("a\n\nb\n", true), (V{"a", "", "b"}));
    EXPECT_EQ(lines("a\rbc", true), (V{"a", "c"}));  // the CR takes 'b' along
    EXPECT_EQ(lines("a\r", true), V{"a"});
    std::string exact(4095, 'x');
    EXPECT_EQ(lines(exact + "\r\ny", true), (V{exact, "y"}));
    EXPECT_EQ(lines(exact + "z\r\ny", true), (V{exact + " [cut]", "z", "y"}));
    static ScriptLine line;
    EXPECT_EQ(readScriptLine(nullptr, true, line), nullptr);
}

TEST(ReadScriptLine, FiveThousandCharacters) {
    std::string text(5000, 'q');
    std::vector<std::string> got = lines(text, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(4095, 'q') + " [cut]");
    EXPECT_EQ(got[1], std::string(905, 'q'));
}

std::string parameters(const char* value) {
    ScriptParameters p;
    splitParameters(value, p);
    std::string out;
    for (int i = 0; i < kScriptParameterCount; i++) out += std::string(i ? "|" : "") + p.item[i];
    return out;
}

TEST(SplitParameters, Table) {
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"", "|||||"},
        {"a,b,c", "a|b|c|||"},
        {"a, \t b,c", "a|b|c|||"},
        {" a ,b", " a |b||||"},               // blanks before a comma and at the start stay
        {"\"a,b\",c", "a,b|c||||"},
        {"x\"a,b\"y", "xa,by|||||"},           // a quoted run inside a parameter
        {"\"\",x", "|x||||"},                  // empty quoted parameter
        {"x,\"\"", "x|||||"},
        {"a\"\"b", "a\"b|||||"},               // doubled quote: one literal quote
        {"\"\"a", "\"a|||||"},                 // not followed by a comma: literal
        {"\"say \"\"hi\"\"\",z", "say \"hi\"|z||||"},
        {"\"unclosed,x", "\"unclosed|x||||"},  // no partner: an ordinary character
        {"a\",b", "a\"|b||||"},
        {"1,2,3,4,5,6,7,8", "1|2|3|4|5|6"},
        {"D, tool.exe, , Tool, ,", "D|tool.exe||Tool||"},
    };
    for (const Case& c : cases) EXPECT_EQ(parameters(c.value), c.expected) << "value [" << c.value << "]";
}

std::string block(const std::string& text) {
    HeapText out = {};
    readTextBlock(text.c_str(), out);
    std::string s(out.text, out.length);
    freeHeapText(out);
    return s;
}

TEST(ReadTextBlock, Table) {
    EXPECT_EQ(block("{\r\none \r\ntwo\r\n}\r\nthree"), "one\r\ntwo\r\n");
    EXPECT_EQ(block("{\r\n{\r\nx\r\n{\r\n}"), "x\r\n{\r\n");      // only leading '{' lines are skipped
    EXPECT_EQ(block("\r\n{\r\nx\r\n}"), "\r\n{\r\nx\r\n");       // an empty line counts as collected
    EXPECT_EQ(block("x\r\n}}ignored\r\ny"), "x\r\n");
    EXPECT_EQ(block("} at once"), "");
    EXPECT_EQ(block(""), "");
    EXPECT_EQ(block("a \t \r\n"), "a \t\r\n");                  // blanks go, tabs stay
    // A line cut at 4095 characters goes on directly with its remainder.
    std::string longLine(5000, 'L');
    EXPECT_EQ(block(longLine + "  \r\nz\r\n}"), longLine + "\r\nz\r\n");
}

TEST(ReadTextBlock, EndsBeforeThe65531stCharacter) {
    std::string line(999, 'b');
    std::string text;
    for (int i = 0; i < 80; i++) text += line + "\r\n";
    std::string got = block(text);
    // 65 lines of 999 characters and their breaks: 64935 + 130; a 66th line
    // would pass 65531 (counted without the last break).
    EXPECT_EQ(got.size(), 65u * 1001u);
    // With the break before it, a last line may fill the 65536-byte buffer
    // to its zero; one character more and it stays out.
    std::string full;
    for (int i = 0; i < 65; i++) full += line + "\r\n";
    EXPECT_EQ(block(full + std::string(468, 'c') + "\r\n").size(), 65535u);
    EXPECT_EQ(block(full + std::string(469, 'c') + "\r\n").size(), 65065u);
}

TEST(ScriptKeywords, TableOrderAndPasses) {
    EXPECT_EQ(findScriptCommand("delete"), DeleteCommand);
    EXPECT_EQ(findScriptCommand("SAVEPATH"), SavePathCommand);
    EXPECT_EQ(findScriptCommand("Path "), NoCommand);
    EXPECT_EQ(findScriptCommand(""), NoCommand);
    for (int p = 0; p < kScriptPassCount; p++) {
        EXPECT_TRUE(commandActsIn(SilentCommand, static_cast<ScriptPass>(p)));
        EXPECT_TRUE(commandActsIn(OverwriteCommand, static_cast<ScriptPass>(p)));
    }
    EXPECT_TRUE(commandActsIn(TempModeCommand, OptionsPass));
    EXPECT_TRUE(commandActsIn(TempModeCommand, TempFolderPass));
    EXPECT_FALSE(commandActsIn(TempModeCommand, DisplayPass));
    EXPECT_FALSE(commandActsIn(NoCommand, DisplayPass));
}

TEST(ScriptDestination, Table) {
    struct Case {
        const char* value;
        const char* programFiles;
        const char* expected;  // nullptr: the command does nothing
    };
    const std::string tooLong = std::string(1024, 'x');
    const std::string justFits = std::string(1023, 'y');
    const Case cases[] = {
        {"Tools", "C:\\Program Files", "C:\\Program Files\\Tools"},
        {"Tools", "C:\\Program Files\\", "C:\\Program Files\\Tools"},
        {"Tools", "", "Tools"},
        {".\\Tools", "C:\\P", "Tools"},
        {"\\Tools", "C:\\P", "\\Tools"},
        {"D:Tools", "C:\\P", "D:Tools"},
        {"\"D:\\My Tools\"", "C:\\P", "D:\\My Tools"},
        {"Tools\"", "C:\\P", "C:\\P\\Tools"},
        {"", "C:\\P", "C:\\P\\"},
        {tooLong.c_str(), "C:\\P", nullptr},
        {justFits.c_str(), "C:\\P", "C:\\P\\"},  // the rest would pass 1022: only the folder
    };
    for (const Case& c : cases) {
        char out[1024];
        bool acted = scriptDestination(c.value, c.programFiles, out);
        EXPECT_EQ(acted, c.expected != nullptr) << c.value;
        if (acted && c.expected) EXPECT_STREQ(out, c.expected) << c.value;
    }
}

TEST(UnescapeMessage, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a\\nb", "a\nb"}, {"a\\\\nb", "a\\nb"}, {"c:\\dir", "c:\\dir"}, {"end\\", "end\\"}, {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", c.in);
        unescapeMessage(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(TempModeQuestion, CutAt2048) {
    std::string value = std::string(3000, 'q') + "@Title";
    ScriptParameters p;
    splitParameters(value.c_str(), p);
    static char question[kScriptTextSize], title[kScriptTextSize];
    tempModeQuestion(value.c_str(), p, question, title);
    EXPECT_EQ(std::string(question), std::string(2048, 'q'));
    EXPECT_STREQ(title, "Title");
}

}  // namespace
