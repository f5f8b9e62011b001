// Command line of zampack: zampack [options] ARCHIVE FILE_OR_FOLDER...
#pragma once
#include <string>
#include <vector>

#include "compressor.h"

namespace zampack {

struct Options {
    int level = 3;                // 0 = store, 1..5 = compress with increasing effort
    bool solid = false;           // -s
    int filter = FilterAuto;      // --filter=
    bool quiet = false;           // -q
    std::string commentFile;      // --comment FILE or --script FILE
    std::string checkScriptFile;  // --check-script FILE
    std::string sfxModule;        // --sfx MODULE
    std::string archive;
    std::vector<std::string> inputs;
};

// ParseCheckScript: only checkScriptFile is set; no archive is made.
enum ParseResult { ParseOk, ParseHelp, ParseBad, ParseCheckScript };

// Fills `options` from argv[1..argc-1]. ParseBad leaves the reason in `error`.
ParseResult parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage text, ending with a newline.
const char* usageText();

}  // namespace zampack
