/*
 * Holds the shared script state; resetting frees both texts before zeroing everything.
 */
#include "script/script_state.h"

#include <cstring>

ScriptState gScript;

void resetScriptState() {
    freeHeapText(gScript.introText);
    freeHeapText(gScript.licenseText);
    std::memset(&gScript, 0, sizeof gScript);
}
