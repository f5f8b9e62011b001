// Parsing the module's command line into the launch options.
#include <gtest/gtest.h>

#include <string>

#include "frame/launch_options.h"

namespace {

// silentMode is 0 without a silent switch, 1 for -s or -s1, and 2 for -s2. silentSwitch tells
// whether such a switch was taken.
struct Expected {
    std::string destination;
    std::string password;
    std::string parameters;
    int silentMode;
    bool silentSwitch;
    bool elevated;
};

struct CommandLineCase {
    const char* label;
    std::string line;
    Expected expected;
};

class ParseCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// parseCommandLine writes into the global gLaunchOptions, which the test reads back. Every case
// expects only its own switches, so the next test shows that a parse starts again from the
// defaults.
TEST_P(ParseCommandLine, FillsTheOptions) {
    const CommandLineCase& c = GetParam();
    parseCommandLine(c.line.c_str());
    const LaunchOptions& o = gLaunchOptions;
    EXPECT_EQ(o.destinationFolder, c.expected.destination);
    EXPECT_EQ(o.launchPassword.text(), c.expected.password);
    EXPECT_EQ(o.setupParameters, c.expected.parameters);
    EXPECT_EQ(o.silentMode, c.expected.silentMode);
    EXPECT_EQ(o.silentSwitch, c.expected.silentSwitch);
    EXPECT_EQ(o.elevatedLaunch, c.expected.elevated);
}

// 2000 characters is more than the destination keeps: the case expects the first 1021 and still
// sees the -s that follows. The 200-character password keeps 127.
const std::string kLong(2000, 'x');
const std::string kLongPassword(200, 'p');

// The first token is always skipped as the program name, even when it looks like a switch. A
// switch starts with '-' or '/' in any letter case, and its value follows the letters directly.
// Quotes may wrap the whole token or only the value, and an unmatched quote runs to the end of the
// line. Unknown forms such as -s3, -sx or -elx are dropped, and a later switch replaces an earlier
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLine,
    ::testing::Values(
        CommandLineCase{"program_name_only", "setup.exe", {"", "", "", 0, false, false}},
        CommandLineCase{"empty", "", {"", "", "", 0, false, false}},
        CommandLineCase{"blanks_and_tabs", " \t setup.exe \t ", {"", "", "", 0, false, false}},
        CommandLineCase{"first_token_skipped", "-s -d\\x", {"\\x", "", "", 0, false, false}},
        CommandLineCase{"quoted_program_name_with_blank", "\"C:\\My Files\\setup.exe\" -s2",
                        {"", "", "", 2, true, false}},
        CommandLineCase{"destination", "setup.exe -dC:\\Target", {"C:\\Target", "", "", 0, false, false}},
        CommandLineCase{"slash_and_upper_case", "setup.exe /DC:\\T", {"C:\\T", "", "", 0, false, false}},
        CommandLineCase{"quotes_around_token", "setup.exe \"-dC:\\Program Files\\App\"",
                        {"C:\\Program Files\\App", "", "", 0, false, false}},
        CommandLineCase{"quotes_around_value", "setup.exe -d\"C:\\Program Files\\App\"",
                        {"C:\\Program Files\\App", "", "", 0, false, false}},
        CommandLineCase{"unmatched_quote_runs_to_end", "setup.exe -d\"C:\\a b -s",
                        {"C:\\a b -s", "", "", 0, false, false}},
        CommandLineCase{"long_token_cut", "setup.exe -d" + kLong + " -s",
                        {std::string(1021, 'x'), "", "", 1, true, false}},
        CommandLineCase{"password", "setup.exe -psecret", {"", "secret", "", 0, false, false}},
        CommandLineCase{"password_cut_at_127", "setup.exe -p" + kLongPassword,
                        {"", std::string(127, 'p'), "", 0, false, false}},
        CommandLineCase{"silent", "setup.exe -s", {"", "", "", 1, true, false}},
        CommandLineCase{"silent_1", "setup.exe -s1", {"", "", "", 1, true, false}},
        CommandLineCase{"silent_2", "setup.exe -s2", {"", "", "", 2, true, false}},
        CommandLineCase{"silent_2_upper", "setup.exe -S2", {"", "", "", 2, true, false}},
        CommandLineCase{"silent_3_ignored", "setup.exe -s3", {"", "", "", 0, false, false}},
        CommandLineCase{"silent_x_ignored", "setup.exe -sx", {"", "", "", 0, false, false}},
        CommandLineCase{"setup_parameters", "setup.exe \"-sp/quiet /norestart\"",
                        {"", "", "/quiet /norestart", 0, false, false}},
        CommandLineCase{"setup_parameters_upper", "setup.exe -sP-x", {"", "", "-x", 0, false, false}},
        CommandLineCase{"elevated", "setup.exe -el", {"", "", "", 0, false, true}},
        CommandLineCase{"elevated_upper", "setup.exe -EL", {"", "", "", 0, false, true}},
        CommandLineCase{"elevated_longer_ignored", "setup.exe -elx", {"", "", "", 0, false, false}},
        CommandLineCase{"unknown_and_plain_tokens_ignored", "setup.exe -x foo -", {"", "", "", 0, false, false}},
        CommandLineCase{"restart_line", "\"C:\\m.exe\" -el -s2 \"-dC:\\P F\" \"-pp w\" \"-sp-a b\"",
                        {"C:\\P F", "p w", "-a b", 2, true, true}},
        CommandLineCase{"last_switch_wins", "setup.exe -s2 -s", {"", "", "", 1, true, false}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.label); });

// A null line still resets the options: the -s2 and -dX of the earlier parse are gone.
TEST(ParseCommandLineReset, NullLeavesDefaults) {
    parseCommandLine("setup.exe -s2 -dX");
    parseCommandLine(nullptr);
    EXPECT_EQ(gLaunchOptions.silentMode, 0);
    EXPECT_STREQ(gLaunchOptions.destinationFolder, "");
}

}  // namespace
