// The setup script runner over a recording host: which commands act in which
// pass, what they hand the host and what they leave in the options and the
// script state. Each case lists everything observable after its passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/process_state.h"
#include "script/script_state.h"
#include "script/setup_script.h"

namespace {

// Stands in for the host and logs each call as "kind:arguments" in call order, so a case compares
// the whole sequence at once. The fields below choose what it answers.
class RecordingHost final : public ScriptHost {
public:
    std::vector<std::string> calls;
    // When this is null, programFilesFolder returns false. path_without_program_files then leaves
    // "Tools" as it is.
    const char* programFiles = "C:\\Program Files";  // nullptr: cannot be read
    // recallPath logs the folder it received before replacing it. path_recalled_with_save_path
    // therefore shows both the computed folder and E:\Chosen.
    const char* remembered = nullptr;               // recallPath's answer
    bool answerYes = true;

    void setTitle(const char* title) override { calls.push_back(std::string("title:") + title); }
    void showDestination(const char* folder, const char* scriptPath) override {
        calls.push_back(std::string("destination:") + folder + "|" + scriptPath);
    }
    bool programFilesFolder(char* out, size_t size) override {
        if (programFiles == nullptr) return false;
        snprintf(out, size, "%s", programFiles);
        return true;
    }
    // Writes up to 1024 bytes into folder, so the runner must pass a buffer at least that large.
    void recallPath(char* folder) override {
        calls.push_back(std::string("recall:") + folder);
        if (remembered != nullptr) snprintf(folder, 1024, "%s", remembered);
    }
    void runProgram(const char* commandLine, bool isPresetup) override {
        calls.push_back(std::string(isPresetup ? "presetup:" : "setup:") + commandLine);
    }
    void chooseTempFolder() override { calls.push_back("chooseTempFolder"); }
    // With answerYes false, tempmode_declined shows the runner ending the start dialog, marking
    // the decline and stopping. The second TempMode question is never asked.
    bool askYesNo(const char* question, const char* title) override {
        calls.push_back(std::string("ask:") + question + "|" + title);
        return answerYes;
    }
    void endStartDialog() override { calls.push_back("endStartDialog"); }
    // The parameters are joined with '|', so empty parameters appear as adjacent bars. For example
    // "D|tool.exe||Tool||" has five bars for the six parameters.
    void createShortcut(const ScriptParameters& p) override {
        std::string s = "shortcut:";
        for (int i = 0; i < kScriptParameterCount; i++) s += std::string(i ? "|" : "") + p.item[i];
        calls.push_back(s);
    }
    void deleteMatches(const char* value) override { calls.push_back(std::string("delete:") + value); }
};

// The state before the passes: what goes into ScriptOptions, gScript.savePathEnabled and the
// host's answers. The defaults are the baseline, so only changes from them show up in the expected
// list.
struct Start {
    int silentMode = 0;
    // Set together with silentMode by silentSwitch1. With it, Silent=0 and TempMode leave level 1
    // unchanged, and TempMode asks no question.
    bool silentSwitch = false;
    // A non-empty destination makes Path do nothing (path_ignored_after_d).
    const char* destination = "";
    bool overwriteAll = false;
    bool skipAllExisting = false;
    bool savePathEnabled = false;
    bool noProgramFiles = false;
    const char* remembered = nullptr;
    bool answerNo = false;
};

struct RunnerCase {
    // Becomes the test's name through the INSTANTIATE_TEST_SUITE_P name generator. It must be
    // unique and use only letters, digits and underscores, as googletest requires.
    const char* label;
    std::string script;
    // All passes run in the listed order over the same script and global state. A SavePath read in
    // OptionsPass is therefore still in force when DisplayPass handles Path.
    std::vector<ScriptPass> passes;
    Start start;
    // Host calls in order, then whatever differs from the start:
    // silent=N, overwriteAll=B, skipAllExisting=B, intro=..., license=...,
    // scriptPath=..., tempModeActive, tempModeDeclined, savePath, stopped.
    std::vector<std::string> expected;
};

// Shows CR and LF as the two-character sequences \r and \n, so collected text can be compared as
// one-line strings; other characters are copied unchanged.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p; p++) {
        if (*p == '\r')
            out += "\\r";
        else if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

// Resets both global states so no earlier case leaks in, applies the start settings and runs every
// pass. It then appends to the host log, in a fixed order, only the values that differ from the
// start. The final reset leaves clean state for the next case.
std::vector<std::string> run(const RunnerCase& c) {
    resetProcessState();
    resetScriptState();
    gScript.savePathEnabled = c.start.savePathEnabled;
    RecordingHost host;
    if (c.start.noProgramFiles) host.programFiles = nullptr;
    host.remembered = c.start.remembered;
    host.answerYes = !c.start.answerNo;
    int silentMode = c.start.silentMode;
    // The checks below read these locals back after the passes. The runner's changes to silence
    // and overwrite handling are expected to show up in them through options.
    bool overwriteAll = c.start.overwriteAll, skipAllExisting = c.start.skipAllExisting;
    ScriptOptions options = {silentMode, c.start.silentSwitch, c.start.destination, overwriteAll, skipAllExisting};
    for (ScriptPass pass : c.passes) runSetupScript(host, options, c.script.c_str(), pass);

    std::vector<std::string> seen = host.calls;
    // The order of these checks fixes the order of expected entries after the host calls: silent,
    // overwriteAll, skipAllExisting, intro, license, scriptPath, tempModeActive, tempModeDeclined,
    // savePath, stopped.
    if (silentMode != c.start.silentMode) seen.push_back("silent=" + std::to_string(silentMode));
    if (overwriteAll != c.start.overwriteAll) seen.push_back(std::string("overwriteAll=") + (overwriteAll ? "1" : "0"));
    if (skipAllExisting != c.start.skipAllExisting)
        seen.push_back(std::string("skipAllExisting=") + (skipAllExisting ? "1" : "0"));
    // Listed only once a text has been collected. text_only_in_display_pass, which runs
    // OptionsPass and LicensePass, lists nothing.
    if (gScript.introText.text) seen.push_back("intro=" + printable(gScript.introText.text));
    if (gScript.licenseText.text) seen.push_back("license=" + printable(gScript.licenseText.text));
    if (gScript.scriptPath[0]) seen.push_back(std::string("scriptPath=") + gScript.scriptPath);
    if (gScript.tempModeActive) seen.push_back("tempModeActive");
    if (gScript.tempModeDeclined) seen.push_back("tempModeDeclined");
    // Reported only as a change. A case that starts with savePathEnabled on and reads SavePath
    // again adds nothing.
    if (gScript.savePathEnabled != c.start.savePathEnabled) seen.push_back("savePath");
    // Anything but Running counts as stopped, as after the declined TempMode question.
    if (gProcess.runState != Running) seen.push_back("stopped");
    resetScriptState();
    return seen;
}

// Fixes the environment before each case, so %KX_SCRIPT_TEST% expands to C:\Temp and
// %KX_SCRIPT_UNSET% has no value. An unset reference is expected to stay literal.
class ScriptRunner : public ::testing::TestWithParam<RunnerCase> {
protected:
    void SetUp() override {
        setenv("KX_SCRIPT_TEST", "C:\\Temp", 1);
        unsetenv("KX_SCRIPT_UNSET");
    }
};

// One test per table row, named by its label.
TEST_P(ScriptRunner, ActsAsWritten) { EXPECT_EQ(run(GetParam()), GetParam().expected); }

using V = std::vector<std::string>;
// The runner's passes in order. The prose and empty-script cases go through all of them to show
// that nothing acts.
const std::vector<ScriptPass> kAllPasses = {OptionsPass, DisplayPass, LicensePass, TempFolderPass,
                                            PresetupPass, DeletePass,  ShortcutPass, SetupPass};

Start silentSwitch1() {
    Start s;
    s.silentMode = 1;
    s.silentSwitch = true;
    return s;
}
Start withDestination() {
    Start s;
    s.destination = "E:\\Given";
    return s;
}
// SavePath must first be read in OptionsPass. With it, DisplayPass recalls the remembered folder
// and shows it in place of the computed one; scriptPath still holds the computed folder.
Start savePathOn(const char* remembered) {
    Start s;
    s.savePathEnabled = true;
    s.remembered = remembered;
    return s;
}
Start noProgramFiles() {
    Start s;
    s.noProgramFiles = true;
    return s;
}
// Starts with overwriteAll on, so Overwrite=0 and Overwrite=2 can show it switching off.
// Overwrite=7 shows no change at all.
Start overwriteOn() {
    Start s;
    s.overwriteAll = true;
    return s;
}
Start answerNo() {
    Start s;
    s.answerNo = true;
    return s;
}

// Six characters of "Title=" plus 4994. The reader cuts at 4095, so the first value has 4095 - 6 =
// 4089 'a's. The remaining 905 form a line with no keyword, and nothing runs for it.
const std::string kLongLine = "Title=" + std::string(4994, 'a');  // 5000 characters

// Worked rows: a lone CR swallows the next character, so "a\rXTitle=b" gives Title=b. "Silent=yes"
// and an empty Silent both give level 2. TempMode in OptionsPass raises silence to 2 unless a
// switch set level 1. Two Text lines are joined with "<br>".
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptRunner,
    ::testing::Values(
        // Lines, keys and values.
        RunnerCase{"prose_runs_nothing", "Welcome to the installer.\r\nPress Install = go.\r\n", kAllPasses, {}, V{}},
        RunnerCase{"no_script", "", kAllPasses, {}, V{}},
        RunnerCase{"key_without_regard_to_case", "TITLE=x\r\n", {DisplayPass}, {}, V{"title:x"}},
        RunnerCase{"blank_before_key_is_no_keyword", " Title=x\r\n", {DisplayPass}, {}, V{}},
        RunnerCase{"blank_before_equals_is_no_keyword", "Title =x\r\n", {DisplayPass}, {}, V{}},
        RunnerCase{"value_keeps_blanks_and_later_equals", "Title= a=b \r\n", {DisplayPass}, {}, V{"title: a=b "}},
        RunnerCase{"lf_only_lines", "Title=a\nTitle=b", {DisplayPass}, {}, V{"title:a", "title:b"}},
        RunnerCase{"cr_takes_the_next_character", "Title=a\rXTitle=b", {DisplayPass}, {}, V{"title:a", "title:b"}},
        RunnerCase{"cr_at_the_end", "Title=a\r", {DisplayPass}, {}, V{"title:a"}},
        RunnerCase{"line_of_5000_is_4095_then_905", kLongLine + "\r\nTitle=next", {DisplayPass}, {},
                   V{"title:" + std::string(4089, 'a'), "title:next"}},
        RunnerCase{"cut_remainder_is_its_own_line", std::string(4095, 'x') + "Title=cut", {DisplayPass}, {},
                   V{"title:cut"}},
        RunnerCase{"environment_expanded", "Title=%KX_SCRIPT_TEST%\\x\r\n", {DisplayPass}, {}, V{"title:C:\\Temp\\x"}},
        RunnerCase{"unset_reference_stays", "Title=%KX_SCRIPT_UNSET%\\x 50%\r\n", {DisplayPass}, {},
                   V{"title:%KX_SCRIPT_UNSET%\\x 50%"}},
        RunnerCase{"commands_act_only_in_their_pass",
                   "Title=t\r\nSetup=s.exe\r\nPresetup=p.exe\r\nDelete=*.tmp\r\nShortcut=D,a.exe\r\n", {OptionsPass},
                   {}, V{}},

        // Path.
        RunnerCase{"path_absolute", "path=C:\\Tools\r\n", {DisplayPass}, {},
                   V{"destination:C:\\Tools|C:\\Tools", "scriptPath=C:\\Tools"}},
        RunnerCase{"path_below_program_files", "Path=Tools\r\n", {DisplayPass}, {},
                   V{"destination:C:\\Program Files\\Tools|C:\\Program Files\\Tools",
                     "scriptPath=C:\\Program Files\\Tools"}},
        RunnerCase{"path_relative", "Path=.\\Tools\r\n", {DisplayPass}, {},
                   V{"destination:Tools|Tools", "scriptPath=Tools"}},
        RunnerCase{"path_quoted", "Path=\"D:\\My Tools\"\r\n", {DisplayPass}, {},
                   V{"destination:D:\\My Tools|D:\\My Tools", "scriptPath=D:\\My Tools"}},
        RunnerCase{"path_root_relative", "Path=\\Tools\r\n", {DisplayPass}, {},
                   V{"destination:\\Tools|\\Tools", "scriptPath=\\Tools"}},
        RunnerCase{"path_without_program_files", "Path=Tools\r\n", {DisplayPass}, noProgramFiles(),
                   V{"destination:Tools|Tools", "scriptPath=Tools"}},
        RunnerCase{"path_ignored_after_d", "Path=C:\\Tools\r\n", {DisplayPass}, withDestination(), V{}},
        RunnerCase{"path_too_long_does_nothing", "Path=C:\\" + std::string(1030, 'p') + "\r\n", {DisplayPass}, {},
                   V{}},
        RunnerCase{"path_recalled_with_save_path", "SavePath\r\nPath=Tools\r\n", {OptionsPass, DisplayPass},
                   savePathOn("E:\\Chosen"),
                   V{"recall:C:\\Program Files\\Tools", "destination:E:\\Chosen|C:\\Program Files\\Tools",
                     "scriptPath=C:\\Program Files\\Tools"}},
        RunnerCase{"save_path_set_in_options_pass", "SavePath=anything\r\n", {OptionsPass}, {}, V{"savePath"}},

        // Silent and Overwrite, in every pass.
        RunnerCase{"silent_empty_is_2", "Silent=\r\n", {DisplayPass}, {}, V{"silent=2"}},
        RunnerCase{"silent_without_equals_is_2", "Silent\r\n", {DisplayPass}, {}, V{"silent=2"}},
        RunnerCase{"silent_1", "Silent=1\r\n", {OptionsPass}, {}, V{"silent=1"}},
        RunnerCase{"silent_letter_is_2", "Silent=yes\r\n", {SetupPass}, {}, V{"silent=2"}},
        RunnerCase{"silent_7", "Silent=7\r\n", {DeletePass}, {}, V{"silent=7"}},
        RunnerCase{"silent_0_after_switch_s", "Silent=0\r\n", {OptionsPass}, silentSwitch1(), V{}},
        RunnerCase{"last_silent_wins", "Silent=2\r\nSilent=0\r\n", {OptionsPass}, {}, V{}},
        RunnerCase{"overwrite_empty_replaces", "Overwrite=\r\n", {DisplayPass}, {}, V{"overwriteAll=1"}},
        RunnerCase{"overwrite_1", "Overwrite=1\r\n", {ShortcutPass}, {}, V{"overwriteAll=1"}},
        RunnerCase{"overwrite_0_asks", "Overwrite=0\r\n", {OptionsPass}, overwriteOn(), V{"overwriteAll=0"}},
        RunnerCase{"overwrite_2_keeps", "Overwrite=2\r\n", {OptionsPass}, overwriteOn(),
                   V{"overwriteAll=0", "skipAllExisting=1"}},
        RunnerCase{"overwrite_7_changes_nothing", "Overwrite=7\r\n", {OptionsPass}, overwriteOn(), V{}},

        // Text and Title.
        RunnerCase{"title", "Title=My Setup\r\n", {DisplayPass}, {}, V{"title:My Setup"}},
        RunnerCase{"two_texts_joined_by_br", "Text=first\r\nText=second\r\n", {DisplayPass}, {},
                   V{"intro=first<br>second"}},
        RunnerCase{"text_block", "Text\r\n{\r\nline one  \r\nline two\r\nline three\r\n}\r\nTitle=after\r\n",
                   {DisplayPass}, {}, V{"title:after", "intro=line one\\r\\nline two\\r\\nline three\\r\\n"}},
        RunnerCase{"text_block_to_the_end", "Text\r\nonly line", {DisplayPass}, {}, V{"intro=only line\\r\\n"}},
        RunnerCase{"text_block_not_expanded", "Text\r\n{\r\n%KX_SCRIPT_TEST%\r\n}\r\n", {DisplayPass}, {},
                   V{"intro=%KX_SCRIPT_TEST%\\r\\n"}},
        RunnerCase{"block_lines_are_commands_too", "Text\r\n{\r\nTitle=Inside\r\n}\r\n", {DisplayPass}, {},
                   V{"title:Inside", "intro=Title=Inside\\r\\n"}},
        RunnerCase{"text_only_in_display_pass", "Text=x\r\n", {OptionsPass, LicensePass}, {}, V{}},

        // TempMode.
        RunnerCase{"tempmode_options_pass", "TempMode\r\n", {OptionsPass}, {}, V{"silent=2", "tempModeActive"}},
        RunnerCase{"tempmode_keeps_silent_1", "TempMode\r\n", {OptionsPass}, silentSwitch1(), V{"tempModeActive"}},
        RunnerCase{"silent_0_later_undoes_tempmode_silence", "TempMode\r\nSilent=0\r\n", {OptionsPass}, {},
                   V{"tempModeActive"}},
        RunnerCase{"tempmode_without_question", "TempMode\r\n", {TempFolderPass}, {}, V{"chooseTempFolder"}},
        RunnerCase{"tempmode_question_at_title", "TempMode=Install the tools?@Setup\r\n", {TempFolderPass}, {},
                   V{"chooseTempFolder", "ask:Install the tools?|Setup"}},
        RunnerCase{"tempmode_question_parameters", "TempMode=Install the tools?,Setup\r\n", {TempFolderPass}, {},
                   V{"chooseTempFolder", "ask:Install the tools?|Setup"}},
        RunnerCase{"tempmode_comma_wins_over_at", "TempMode=Mail a@b?,Setup\r\n", {TempFolderPass}, {},
                   V{"chooseTempFolder", "ask:Mail a@b?|Setup"}},
        RunnerCase{"tempmode_question_unescaped", "TempMode=One\\nTwo \\\\ three@T\r\n", {TempFolderPass}, {},
                   V{"chooseTempFolder", "ask:One\nTwo \\ three|T"}},
        RunnerCase{"tempmode_declined", "TempMode=Install?@Setup\r\nTempMode=Again?@Setup\r\n", {TempFolderPass},
                   answerNo(),
                   V{"chooseTempFolder", "ask:Install?|Setup", "endStartDialog", "tempModeDeclined", "stopped"}},
        RunnerCase{"tempmode_no_question_after_switch", "TempMode=Install?@Setup\r\n", {TempFolderPass},
                   silentSwitch1(), V{"chooseTempFolder"}},

        // License.
        RunnerCase{"license", "License=Agreement\r\n{\r\nTerms.  \r\n\r\nMore.\r\n}\r\n", {LicensePass}, {},
                   V{"title:Agreement", "license=Terms.\\r\\n\\r\\nMore.\\r\\n"}},
        RunnerCase{"license_without_title", "License\r\nTerms.\r\n", {LicensePass}, {}, V{"license=Terms.\\r\\n"}},
        RunnerCase{"license_only_in_license_pass", "License=x\r\n{\r\ny\r\n}\r\n", {DisplayPass}, {}, V{}},

        // Programs, shortcuts, deletion.
        RunnerCase{"setup", "Setup=setup.exe /S\r\n", {SetupPass}, {}, V{"setup:setup.exe /S"}},
        RunnerCase{"presetup", "Presetup=%KX_SCRIPT_TEST%\\prep.exe\r\n", {PresetupPass}, {},
                   V{"presetup:C:\\Temp\\prep.exe"}},
        RunnerCase{"every_occurrence_in_order", "Setup=a.exe\r\nSetup=b.exe\r\n", {SetupPass}, {},
                   V{"setup:a.exe", "setup:b.exe"}},
        RunnerCase{"shortcut_parameters", "Shortcut=D, tool.exe, , Tool, ,\r\n", {ShortcutPass}, {},
                   V{"shortcut:D|tool.exe||Tool||"}},
        RunnerCase{"shortcut_quoted_parameter", "Shortcut=P, \"tool.exe -x, -y\", Tools, , Tool Program\r\n",
                   {ShortcutPass}, {}, V{"shortcut:P|tool.exe -x, -y|Tools||Tool Program|"}},
        RunnerCase{"delete", "Delete=*.tmp\r\nDelete=old folder\r\n", {DeletePass}, {},
                   V{"delete:*.tmp", "delete:old folder"}}),
    [](const ::testing::TestParamInfo<RunnerCase>& info) { return std::string(info.param.label); });

}  // namespace
