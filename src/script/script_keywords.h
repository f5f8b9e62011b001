// The commands of the setup script, the passes in which the runner reads it,
// and which command acts in which pass. The keyword table's order is fixed:
// a command's number is its place in it, and matching stops at the first
// keyword that equals the key.
#pragma once

enum ScriptPass : int {
    DisplayPass = 0,
    TempFolderPass = 1,
    DeletePass = 2,
    LicensePass = 3,
    SetupPass = 4,
    PresetupPass = 5,
    ShortcutPass = 6,
    OptionsPass = 7,
};
const int kScriptPassCount = 8;

enum ScriptCommand : int {
    NoCommand = -1,
    DeleteCommand = 0,
    TextCommand = 1,
    TitleCommand = 2,
    PathCommand = 3,
    SilentCommand = 4,
    OverwriteCommand = 5,
    SetupCommand = 6,
    TempModeCommand = 7,
    LicenseCommand = 8,
    PresetupCommand = 9,
    ShortcutCommand = 10,
    SavePathCommand = 11,
};
const int kScriptCommandCount = 12;

// The command whose keyword equals key (the system's comparison without
// regard to case; blanks count), NoCommand when none does.
ScriptCommand findScriptCommand(const char* key);
// The keyword as the table writes it ("Delete", "Text", ...).
const char* scriptKeyword(ScriptCommand command);
// True when the command acts in the pass (Silent and Overwrite in every one).
bool commandActsIn(ScriptCommand command, ScriptPass pass);
// The pass's name as the program calls it ("DisplayPass", ...).
const char* scriptPassName(ScriptPass pass);
