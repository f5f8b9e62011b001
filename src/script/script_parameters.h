// The six comma-separated parameters of a script value (TempMode and
// Shortcut use them). A comma outside quotes ends a parameter and the blanks
// and tabs after it are skipped. A quote opens a quoted run when another
// quote follows somewhere later in the value and closes an open run; both
// are dropped, and a quote with no partner stays as it is. Two quotes in a
// row are one literal quote, except as the first two characters of a
// parameter right before a comma or the end: that is an empty parameter.
// Missing parameters are empty; text after the sixth is not looked at.
#pragma once
#include "script/script_line.h"

const int kScriptParameterCount = 6;

struct ScriptParameters {
    char item[kScriptParameterCount][kScriptTextSize];
};

void splitParameters(const char* value, ScriptParameters& out);
