// zampack --check-script: each line reported as the module reads it, and
// the mistakes an installer author makes flagged as warnings.
#include <gtest/gtest.h>

#include <string>

#include "script_check.h"

using namespace zampack;

namespace {

// One script given to checkScript, with the exact report and warning count it must produce.
struct CheckCase {
    const char* label;
    std::string script;
    std::string report;  // expected text, exactly
    int warnings;
};

TEST(CheckScript, Table) {
    const CheckCase cases[] = {
        {"prose", "Hello there.\r\n", "line 1: not a command (ignored)\n", 0},
        {"title", "title=My Setup\r\n", "line 1: Title (DisplayPass): value \"My Setup\"\n", 0},
        {"blank_before_key", " Setup=x.exe\r\n",
         "line 1: warning: key \" Setup\" is no keyword because of the blanks around it (Setup would be)\n", 1},
        {"blank_before_equals", "Path\t=x\r\n",
         "line 1: warning: key \"Path\t\" is no keyword because of the blanks around it (Path would be)\n", 1},
        {"unknown_key", "Pth=Tools\r\n", "line 1: warning: unknown key \"Pth\": the line is ignored\n", 1},
        {"path", "Path=Tools\r\n",
         "line 1: Path (DisplayPass): destination \"<program files>\\Tools\" (unless the command line gave -d)\n", 0},
        {"overwrite_no_effect", "Overwrite=5\r\n",
         "line 1: warning: Overwrite (every pass): \"5\" changes nothing (0, 1 or 2)\n", 1},
        {"tempmode_parameters", "TempMode=Go?,Setup\r\n",
         "line 1: TempMode (TempFolderPass, OptionsPass): value \"Go?,Setup\"; parameters \"Go?\", \"Setup\", \"\", "
         "\"\", \"\", \"\"\n",
         0},
        {"block_and_its_command_line", "Text\r\n{\r\nSetup=a.exe\r\n}\r\nTitle=t\r\n",
         "line 1: Text (DisplayPass): text block of lines 2 to 4\n"
         "line 2: text of the block of line 1\n"
         "line 3: warning: this line of the block of line 1 also runs as a command\n"
         "line 3: Setup (SetupPass): value \"a.exe\"\n"
         "line 4: text of the block of line 1\n"
         "line 5: Title (DisplayPass): value \"t\"\n",
         1},
        {"delete_outside", "Delete=..\\old\r\nDelete=%TEMP%\\x\r\n",
         "line 1: warning: Delete (DeletePass): \"..\\old\" is not a name below the destination: nothing is "
         "deleted\n"
         "line 2: Delete (DeletePass): value \"%TEMP%\\x\" (environment references are expanded when run), which "
         "must give a name below the destination\n",
         1},
        {"lone_cr", "Title=a\rXTitle=b",
         "line 1: warning: a CR without LF: the character after it is swallowed\n"
         "line 1: Title (DisplayPass): value \"a\"\n"
         "line 2: Title (DisplayPass): value \"b\"\n",
         1},
        {"long_line", std::string(4100, 'x'),
         "line 1: warning: longer than 4095 characters: cut there, the rest is read as the next line\n"
         "line 1: not a command (ignored)\n"
         "line 2: not a command (ignored)\n",
         1},
    };
    // Both the full report text and the warning count must match; the label names the failing
    // case.
    for (const CheckCase& c : cases) {
        ScriptReport r = checkScript(c.script);
        EXPECT_EQ(r.text, c.report) << c.label;
        EXPECT_EQ(r.warnings, c.warnings) << c.label;
    }
}

}  // namespace
