// What the setup script leaves for the rest of the program: the texts for
// the dialogs, the Path value, the TempMode and SavePath flags, and the
// temporary folder this run chose. Constant-initialised (all zero: nothing
// set); resetScriptState() frees the texts and starts afresh.
#pragma once
#include "script/heap_text.h"

struct ScriptState {
    HeapText introText;    // the Text commands' text; freed by the start dialog after showing it
    HeapText licenseText;  // the License block; freed by the license dialog after showing it
    char scriptPath[1024]; // the folder the Path command gave, before a remembered one replaced it
    char tempFolder[1024]; // the folder TempMode chose for this run, "" when none
    bool tempModeActive;
    bool tempModeDeclined;
    bool savePathEnabled;
};

extern ScriptState gScript;

void resetScriptState();
