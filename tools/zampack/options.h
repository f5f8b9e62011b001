// Command line of zampack: zampack [options] ARCHIVE FILE_OR_FOLDER...
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compressor.h"

namespace zampack {

struct Options {
    int level = 3;                // 0 = store, 1..5 = compress with increasing effort
    bool solid = false;           // -s
    int filter = FilterAuto;      // --filter=
    PpmSettings ppm;              // --ppm[=ORDER[:MiB]]
    bool quiet = false;           // -q
    std::string commentFile;      // --comment FILE or --script FILE
    std::string checkScriptFile;  // --check-script FILE
    std::string sfxModule;        // --sfx MODULE
    bool encrypt = false;         // -p, --encrypt or --encrypt-headers
    bool encryptHeads = false;    // --encrypt-headers
    std::string password;         // -p PASSWORD; empty: asked on the terminal
    std::string messagesFile;     // --messages FILE
    std::string ntfsDataFile;     // --ntfs-data FILE
    bool messageKeys = false;     // --message-keys: print the module's texts and keys
    uint64_t volumeSize = 0;      // -v SIZE; 0: one file
    bool numbered = false;        // --numbered: x.part1.exe, x.part2.zam, ...
    std::string iconFile;         // --icon FILE.ico
    std::string signCertificate;  // --sign CERT KEY
    std::string signKey;
    std::string archive;
    std::vector<std::string> inputs;
};

// ParseCheckScript: only checkScriptFile is set; no archive is made.
enum ParseResult { ParseOk, ParseHelp, ParseBad, ParseCheckScript };

// Wipes what the options hold of the password.
void wipePassword(Options& options);

// Fills `options` from argv[1..argc-1]. ParseBad leaves the reason in `error`.
ParseResult parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The smallest volume size -v accepts: a volume that holds the signature,
// the main and end blocks and one byte of a file with a one-letter name.
constexpr uint64_t kMinVolumeSize = 64;

// A volume size: digits, then k, m or g for units of 1024, 1024^2, 1024^3
// bytes. False for anything else, and for sizes below kMinVolumeSize or
// beyond 2^63.
bool parseVolumeSize(const std::string& text, uint64_t& size);

// The usage text, ending with a newline.
const char* usageText();

}  // namespace zampack
