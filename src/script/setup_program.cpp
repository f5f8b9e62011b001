#include "script/setup_program.h"

#include <cstring>

#include "files/file_names.h"
#include "files/path_names.h"
#include "text/char_conv.h"

namespace {

// The scan of the command line in place: line becomes the retry name (a
// leading quote stays part of it); name and parameters are copied out.
void splitCommandLine(char* line, char* name, char* parameters) {
    parameters[0] = 0;
    for (char* p = line; *p != 0; p = nextChar(p)) {
        if (*p == '"') {
            p = findChar(p + 1, '"');
            if (p == nullptr) break;
            *p = ' ';
        }
        if (*p == ' ') {
            *p = 0;
            const char* rest = p + 1;
            while (*rest == ' ') rest++;  // after a closing quote the blank is the quote's
            copyLimited(parameters, rest, 1024);
            break;
        }
        if (p[1] == '/') {
            // "setup.exe/S": the switch is a parameter, not part of the name.
            copyLimited(parameters, p + 1, 1024);
            p[1] = 0;
            break;
        }
    }
    copyLimited(name, line[0] == '"' ? line + 1 : line, 1024);
}

}  // namespace

bool prepareSetupProgram(const char* commandLine, bool isPresetup, bool tempModeActive,
                         const char* setupParameters, SetupProgram& out) {
    if (std::strlen(commandLine) >= kSetupLineLimit) return false;
    copyLimited(out.retryFile, commandLine, sizeof out.retryFile);
    char name[1024];
    splitCommandLine(out.retryFile, name, out.parameters);
    if (name[0] == 0) return false;
    if (setupParameters != nullptr && setupParameters[0] != 0)
        copyLimited(out.parameters, setupParameters, sizeof out.parameters);
    out.install = hasExtension(name, "inf");

    if (fileExists(name, nullptr)) {
        fullPathName(name, out.file);
    } else {
        if (isPresetup) {
            char withExe[1024 + 4];
            std::memcpy(withExe, name, std::strlen(name));
            std::memcpy(withExe + std::strlen(name), ".exe", 5);
            if (!fileExists(withExe, nullptr)) return false;
        }
        copyLimited(out.file, name, sizeof out.file);
    }

    out.waitForEnd = tempModeActive || isPresetup;
    out.sleepAfter = 0;
    if (!hasExtension(name, "exe")) {
        if (tempModeActive && !isPresetup)
            out.sleepAfter = 7000;  // a document: give the program that opens it time before the folder goes
        else
            out.sleepAfter = isPresetup ? 200 : 1000;
    }
    return true;
}
