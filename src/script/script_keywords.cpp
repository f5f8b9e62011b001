/*
 * Holds the keyword table in ScriptCommand order, each keyword with a bit mask of the passes it
 * acts in, together with the pass names. The lookups index these tables by enum value and give ""
 * or false for values out of range.
 */
#include "script/script_keywords.h"

#include "text/narrow_string.h"

namespace {

// One bit for each of the eight passes, so Silent and Overwrite act in every pass.
const unsigned kAllPasses = 0xFFu;
// For example, bit(DeletePass) is 1 << 2 = 4.
constexpr unsigned bit(ScriptPass pass) { return 1u << pass; }

struct Keyword {
    const char* name;
    unsigned passes;
};

// In the order of ScriptCommand.
const Keyword kKeywords[kScriptCommandCount] = {
    {"Delete", bit(DeletePass)},
    {"Text", bit(DisplayPass)},
    {"Title", bit(DisplayPass)},
    {"Path", bit(DisplayPass)},
    {"Silent", kAllPasses},
    {"Overwrite", kAllPasses},
    {"Setup", bit(SetupPass)},
    {"TempMode", bit(OptionsPass) | bit(TempFolderPass)},
    {"License", bit(LicensePass)},
    {"Presetup", bit(PresetupPass)},
    {"Shortcut", bit(ShortcutPass)},
    {"SavePath", bit(OptionsPass)},
};

const char* const kPassNames[kScriptPassCount] = {
    "DisplayPass", "TempFolderPass", "DeletePass", "LicensePass",
    "SetupPass",   "PresetupPass",   "ShortcutPass", "OptionsPass",
};

}  // namespace

ScriptCommand findScriptCommand(const char* key) {
    // A linear search in which the first keyword that matches wins.
    for (int i = 0; i < kScriptCommandCount; i++)
        if (compareNoCase(key, kKeywords[i].name) == 0) return static_cast<ScriptCommand>(i);
    return NoCommand;
}

const char* scriptKeyword(ScriptCommand command) {
    return command >= 0 && command < kScriptCommandCount ? kKeywords[command].name : "";
}

// TempMode's mask holds bits 7 and 1, so it acts only in OptionsPass and TempFolderPass.
bool commandActsIn(ScriptCommand command, ScriptPass pass) {
    if (command < 0 || command >= kScriptCommandCount || pass < 0 || pass >= kScriptPassCount) return false;
    return (kKeywords[command].passes & bit(pass)) != 0;
}

const char* scriptPassName(ScriptPass pass) {
    return pass >= 0 && pass < kScriptPassCount ? kPassNames[pass] : "";
}
