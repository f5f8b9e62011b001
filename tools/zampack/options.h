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
    std::string commentFile;      // --comment FILE
    std::string sfxModule;        // --sfx MODULE
    bool encrypt = false;         // -p, --encrypt or --encrypt-headers
    bool encryptHeads = false;    // --encrypt-headers
    std::string password;         // -p PASSWORD; empty: asked on the terminal
    std::string messagesFile;     // --messages FILE
    std::string ntfsDataFile;     // --ntfs-data FILE
    bool messageKeys = false;     // --message-keys: print the module's texts and keys
    std::string iconFile;         // --icon FILE.ico
    std::string signCertificate;  // --sign CERT KEY
    std::string signKey;
    std::string archive;
    std::vector<std::string> inputs;
};

enum ParseResult { ParseOk, ParseHelp, ParseBad };

// Wipes what the options hold of the password.
void wipePassword(Options& options);

// Fills `options` from argv[1..argc-1]. ParseBad leaves the reason in `error`.
ParseResult parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage text, ending with a newline.
const char* usageText();

}  // namespace zampack
