// zampack --check-script: how the module will read each line of a setup
// script, so a mistyped keyword shows before the installer ships. Uses the
// module's own script reader, so lines are numbered and cut as the module
// reads them.
#pragma once
#include <string>

namespace zampack {

struct ScriptReport {
    std::string text;  // one line of report per script line, in the script's code page
    int warnings = 0;
};

// script: the comment as the archive carries it (ANSI, Windows-1252).
ScriptReport checkScript(const std::string& script);

}  // namespace zampack
