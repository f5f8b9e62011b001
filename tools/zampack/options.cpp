/*
 * Turns zampack's command line into an Options record and a ParseResult that says whether to pack,
 * show help, check a script or stop with an error. parseOptions reads argv once, left to right,
 * trying each kind of option in a fixed order: the bare flags, -v, -m, --ppm, the table of file
 * options, --sign, encryption and then --filter. Everything else that is not an option is kept as
 * a positional argument. After the loop it settles the modes that make no archive, checks which
 * options need --sfx or -v, and takes the first positional as the archive and the rest as inputs.
 * wipePassword is a separate step for the caller once the password has been used.
 */
#include "options.h"

#include <cstring>

#include "platform/secure_wipe.h"

namespace zampack {

namespace {

struct FilterName {
    const char* name;
    int filter;
};

// Names are matched exactly and case-sensitively, so "E8" is refused.
const FilterName kFilters[] = {
    {"auto", FilterAuto}, {"none", FilterNone},   {"e8", FilterE8},
    {"delta", FilterDelta}, {"rgb", FilterRgb}, {"audio", FilterAudio},
};

// Leaves `filter` untouched when no name matches.
bool parseFilter(const std::string& name, int& filter) {
    for (const FilterName& f : kFilters) {
        if (name == f.name) {
            filter = f.filter;
            return true;
        }
    }
    return false;
}

// Long options take their value either as "--name=value" or as the next
// argument. Returns 0 when `arg` is not this option, 1 when taken, -1 when
// the value is missing.
int takeValue(const std::string& arg, const char* name, int argc, const char* const* argv, int& i,
              std::string& value) {
    size_t n = std::strlen(name);
    // A prefix match alone is not enough: "--commentary" passes this test but is rejected below
    // because its next character is not '='.
    if (arg.compare(0, n, name) != 0) return 0;
    if (arg.size() == n) {
        // The index is left as it was, so the caller can report the option by name.
        if (i + 1 >= argc) return -1;
        // Advances the caller's index so the outer loop skips the value; the value is taken as is,
        // even when it begins with '-'.
        value = argv[++i];
        return 1;
    }
    if (arg[n] != '=') return 0;
    value = arg.substr(n + 1);
    return 1;
}

// Options whose value is a file name.
struct FileOption {
    const char* name;
    // A member pointer, so one loop can fill a different string of Options for each entry.
    std::string Options::*field;
    const char* what;
};

// --comment and --script fill the same field, so the one given last wins; the same holds when any
// option here is repeated.
const FileOption kFileOptions[] = {
    {"--comment", &Options::commentFile, "file name"},
    {"--script", &Options::commentFile, "file name"},
    {"--check-script", &Options::checkScriptFile, "file name"},
    {"--sfx", &Options::sfxModule, "module file name"},
    {"--messages", &Options::messagesFile, "file name"},
    {"--ntfs-data", &Options::ntfsDataFile, "file name"},
    {"--icon", &Options::iconFile, "icon file name"},
};

}  // namespace

// Example: "1440k" gives 1440 with shift 10, so the size is 1474560; "100m" gives 104857600; "63"
// fails the minimum and "10kb" has two letters after the digits.
bool parseVolumeSize(const std::string& text, uint64_t& size) {
    size_t i = 0;
    uint64_t value = 0;
    const uint64_t limit = uint64_t(1) << 63;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > limit) return false;
    }
    // Empty text, a bare "k" or "-5" has no leading digit and fails here.
    if (i == 0) return false;
    int shift = 0;
    if (i + 1 == text.size()) {
        switch (text[i]) {
        case 'k': case 'K': shift = 10; break;
        case 'm': case 'M': shift = 20; break;
        case 'g': case 'G': shift = 30; break;
        default: return false;
        }
    } else if (i != text.size()) {
        return false;
    }
    // Checking before the shift keeps the result at or below 2^63; with g the digits may be at
    // most 2^33.
    if (value > (limit >> shift)) return false;
    value <<= shift;
    // The minimum is checked after the unit is applied, so "0k" fails.
    if (value < kMinVolumeSize) return false;
    size = value;
    return true;
}

const char* usageText() {
    return "usage: zampack [options] ARCHIVE FILE_OR_FOLDER...\n"
           "  -m0..-m5          0 stores, 1..5 compress with increasing effort (default -m3)\n"
           "  -s                solid archive: one compressed stream over all files\n"
           "  --comment FILE    add FILE as the archive comment (UTF-8 or ANSI text)\n"
           "  --script FILE     the same: the comment is the installer's setup script\n"
           "  --check-script FILE\n"
           "                    print how the module reads each line of a setup script,\n"
           "                    flagging unknown keys and keys with stray blanks; makes no archive\n"
           "  --sfx MODULE      write MODULE first: the result is a self-extracting installer\n"
           "  --icon FILE.ico   the installer shows FILE.ico instead of the module's icon\n"
           "  --sign CERT KEY   sign the installer (Authenticode, through osslsigncode)\n"
           "  --filter=NAME     auto, none, e8, delta, rgb or audio\n"
           "  -p PASSWORD       encrypt the files' data with PASSWORD (AES-128)\n"
           "  --encrypt         encrypt the files' data; the password is asked on the terminal\n"
           "  --encrypt-headers encrypt the names and every block head as well (with -p or asked)\n"
           "  --messages FILE   place the translation FILE between module and archive\n"
           "  --message-keys    print every English text of the module with its key\n"
           "                    (a template for FILE) and stop\n"
           "  --ntfs-data FILE  store the security descriptors and streams FILE lists\n"
           "                    (stream<TAB>ITEM<TAB>:NAME<TAB>CONTENT, acl<TAB>ITEM<TAB>HEX)\n"
           "  -v SIZE           split into volumes of at most SIZE bytes (k, m, g: 1024, 1024^2, 1024^3);\n"
           "                    the first volume holds the module of --sfx, the next ones are named\n"
           "                    ARCHIVE.z00, .z01, ... (a self-extracting ARCHIVE.exe is followed by .z00)\n"
           "  --numbered        with -v: name the volumes NAME.part1.EXT, NAME.part2.zam, ...\n"
           "  --ppm[=ORDER[:MiB]]  code every packed file by PPM (default order 8, up to 32 MiB);\n"
           "                    from -m4 on zampack tries PPM beside LZ and keeps the smaller\n"
           "  -q                quiet: print errors only (no file lines, no progress)\n"
           "  -h, --help        show this text\n"
           "A folder is stored with its own name as the top folder; a file under its name.\n"
           "--icon, --sign and --messages need --sfx. --ntfs-data lines: stream<TAB>ITEM<TAB>:NAME<TAB>FILE\n"
           "or acl<TAB>ITEM<TAB>HEX. Progress goes to standard error when it is a terminal.\n"
           "Example, an installer with a comment, its own icon and a signature:\n"
           "  zampack -m5 --comment setup.txt --icon app.ico --sign cert.pem key.pem \\\n"
           "          --sfx out/kestrix.sfx setup.exe \"My Program/\"\n";
}

// Arguments shorter than two characters or not starting with '-' are positional, so a lone "-"
// names a file; after "--" every argument is positional.
ParseResult parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help returns at once, so options after it are never checked.
        if (arg == "-h" || arg == "--help") return ParseHelp;
        if (arg == "-s") {
            options.solid = true;
            continue;
        }
        if (arg == "-q") {
            options.quiet = true;
            continue;
        }
        if (arg == "--message-keys") {
            options.messageKeys = true;
            continue;
        }
        if (arg == "--numbered") {
            options.numbered = true;
            continue;
        }
        // Every argument beginning with "-v" is a volume size, as "-v100m" or "-v 100m"; the size
        // is taken from the next argument only when nothing is attached.
        if (arg.compare(0, 2, "-v") == 0) {
            std::string size = arg.substr(2);
            if (size.empty() && i + 1 < argc) size = argv[++i];
            if (!parseVolumeSize(size, options.volumeSize)) {
                // When no size was given at all, the message omits the "not ..." part.
                error = "-v needs a volume size of at least " + std::to_string(kMinVolumeSize) +
                        " bytes, in bytes or with k, m or g (units of 1024, 1024^2, 1024^3 bytes): "
                        "for example 1440k or 100m" + (size.empty() ? std::string() : "; not " + size);
                return ParseBad;
            }
            continue;
        }
        // Only "-m0" to "-m5" match; "-m6" falls through to the unknown-option error.
        if (arg.size() == 3 && arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5') {
            options.level = arg[2] - '0';
            continue;
        }
        // "--ppm" and "--ppm=" both pass an empty value, which keeps the default order and memory.
        if (arg == "--ppm" || arg.compare(0, 6, "--ppm=") == 0) {
            if (!parsePpmValue(arg.size() > 6 ? arg.substr(6) : "", options.ppm, error)) return ParseBad;
            continue;
        }
        std::string value;
        int r = 0;
        bool taken = false;
        for (const FileOption& f : kFileOptions) {
            if ((r = takeValue(arg, f.name, argc, argv, i, value)) == 0) continue;
            // "--comment=" with nothing after the '=' fails as a missing value.
            if (r < 0 || value.empty()) {
                error = std::string(f.name) + " needs a " + f.what;
                return ParseBad;
            }
            options.*f.field = value;
            taken = true;
            break;
        }
        if (taken) continue;
        if (arg == "--sign") {
            // --sign has no '=' form: the next two arguments must both exist and be non-empty.
            if (i + 2 >= argc || argv[i + 1][0] == 0 || argv[i + 2][0] == 0) {
                error = "--sign needs a certificate file and a key file";
                return ParseBad;
            }
            options.signCertificate = argv[++i];
            options.signKey = argv[++i];
            continue;
        }
        // --encrypt-headers implies --encrypt.
        if (arg == "--encrypt" || arg == "--encrypt-headers") {
            options.encrypt = true;
            if (arg == "--encrypt-headers") options.encryptHeads = true;
            continue;
        }
        // A bare "-p" as the last argument fails this test and ends as an unknown option.
        if (arg.compare(0, 2, "-p") == 0 && (arg.size() > 2 || i + 1 < argc)) {
            // -p PASSWORD or -pPASSWORD
            options.password = arg.size() > 2 ? arg.substr(2) : std::string(argv[++i]);
            if (options.password.empty()) {
                error = "-p needs a password";
                return ParseBad;
            }
            options.encrypt = true;
            continue;
        }
        if ((r = takeValue(arg, "--filter", argc, argv, i, value)) != 0) {
            if (r < 0 || !parseFilter(value, options.filter)) {
                error = "--filter takes auto, none, e8, delta, rgb or audio";
                return ParseBad;
            }
            continue;
        }
        error = "unknown option " + arg;
        return ParseBad;
    }
    // --check-script is tested first, so it wins over --message-keys and skips the --sfx checks
    // below.
    if (!options.checkScriptFile.empty()) {
        if (!positional.empty()) {
            error = "--check-script takes no archive or files";
            return ParseBad;
        }
        return ParseCheckScript;
    }
    // ParseOk here leaves archive and inputs empty; the caller has to test messageKeys before
    // using them.
    if (options.messageKeys) {
        if (!positional.empty()) {
            error = "--message-keys takes no archive or files";
            return ParseBad;
        }
        return ParseOk;
    }
    // Only the first failing dependency is reported.
    if (!options.messagesFile.empty() && options.sfxModule.empty()) {
        error = "--messages needs --sfx: the translation block belongs to the module";
        return ParseBad;
    }
    if (options.numbered && options.volumeSize == 0) {
        error = "--numbered names volumes; it needs -v SIZE";
        return ParseBad;
    }
    if (!options.iconFile.empty() && options.sfxModule.empty()) {
        error = "--icon needs --sfx: the icon goes into the module";
        return ParseBad;
    }
    if (!options.signCertificate.empty() && options.sfxModule.empty()) {
        error = "--sign needs --sfx: only an installer is signed";
        return ParseBad;
    }
    if (positional.empty()) {
        error = "no archive name given";
        return ParseBad;
    }
    // An archive name alone is refused: at least one input must follow it.
    if (positional.size() < 2) {
        error = "nothing to add";
        return ParseBad;
    }
    options.archive = positional[0];
    options.inputs.assign(positional.begin() + 1, positional.end());
    return ParseOk;
}

// The characters are overwritten in place before clear(), so the string's own buffer does not keep
// the password.
void wipePassword(Options& options) {
    if (!options.password.empty()) secureWipe(&options.password[0], options.password.size());
    options.password.clear();
}

}  // namespace zampack
