#include "options.h"

#include <cstring>

namespace zampack {

namespace {

struct FilterName {
    const char* name;
    int filter;
};

const FilterName kFilters[] = {
    {"auto", FilterAuto}, {"none", FilterNone},   {"e8", FilterE8},
    {"delta", FilterDelta}, {"rgb", FilterRgb}, {"audio", FilterAudio},
};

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
    if (arg.compare(0, n, name) != 0) return 0;
    if (arg.size() == n) {
        if (i + 1 >= argc) return -1;
        value = argv[++i];
        return 1;
    }
    if (arg[n] != '=') return 0;
    value = arg.substr(n + 1);
    return 1;
}

}  // namespace

const char* usageText() {
    return "usage: zampack [options] ARCHIVE FILE_OR_FOLDER...\n"
           "  -m0..-m5          0 stores, 1..5 compress with increasing effort (default -m3)\n"
           "  -s                solid archive: one compressed stream over all files\n"
           "  --comment FILE    add FILE as the archive comment (UTF-8 or ANSI text)\n"
           "  --script FILE     the same: the comment is the installer's setup script\n"
           "  --check-script FILE\n"
           "                    print how the module reads each line of a setup script,\n"
           "                    flagging unknown keys and keys with stray blanks; makes no archive\n"
           "  --sfx MODULE      write MODULE first: the result is a self-extracting program\n"
           "  --filter=NAME     auto, none, e8, delta, rgb or audio\n"
           "  -q                quiet: print errors only\n"
           "  -h, --help        show this text\n"
           "A folder is stored with its own name as the top folder; a file under its name.\n";
}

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
        if (arg == "-h" || arg == "--help") return ParseHelp;
        if (arg == "-s") {
            options.solid = true;
            continue;
        }
        if (arg == "-q") {
            options.quiet = true;
            continue;
        }
        if (arg.size() == 3 && arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5') {
            options.level = arg[2] - '0';
            continue;
        }
        std::string value;
        int r;
        if ((r = takeValue(arg, "--comment", argc, argv, i, value)) != 0 ||
            (r = takeValue(arg, "--script", argc, argv, i, value)) != 0) {
            if (r < 0 || value.empty()) {
                error = arg.compare(0, 8, "--script") == 0 ? "--script needs a file name" : "--comment needs a file name";
                return ParseBad;
            }
            options.commentFile = value;
            continue;
        }
        if ((r = takeValue(arg, "--check-script", argc, argv, i, value)) != 0) {
            if (r < 0 || value.empty()) {
                error = "--check-script needs a file name";
                return ParseBad;
            }
            options.checkScriptFile = value;
            continue;
        }
        if ((r = takeValue(arg, "--sfx", argc, argv, i, value)) != 0) {
            if (r < 0 || value.empty()) {
                error = "--sfx needs a module file name";
                return ParseBad;
            }
            options.sfxModule = value;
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
    if (!options.checkScriptFile.empty()) {
        if (!positional.empty()) {
            error = "--check-script takes no archive or files";
            return ParseBad;
        }
        return ParseCheckScript;
    }
    if (positional.empty()) {
        error = "no archive name given";
        return ParseBad;
    }
    if (positional.size() < 2) {
        error = "nothing to add";
        return ParseBad;
    }
    options.archive = positional[0];
    options.inputs.assign(positional.begin() + 1, positional.end());
    return ParseOk;
}

}  // namespace zampack
