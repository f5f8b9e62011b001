// The command line of the module: -d, -p, -s, -s1, -s2, -sp, -el.
#include <cstring>

#include "files/path_names.h"
#include "frame/launch_options.h"

LaunchOptions gLaunchOptions{};  // zero: no options; constant-initialised, no start-up code

namespace {

// Token buffer size; readToken keeps at most kTokenSize - 1 characters so that the terminating
// zero always fits.
const size_t kTokenSize = 1024;

// One token: up to the next blank or tab outside quotes; quotes toggle and
// are dropped; characters past 1023 are read and dropped.
const char* readToken(const char* p, char* token) {
    size_t n = 0;
    bool quoted = false;
    for (; *p != 0; p++) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (*p == ' ' || *p == '\t')) break;
        if (n < kTokenSize - 1) token[n++] = *p;
    }
    token[n] = 0;
    return p;
}

void applySwitch(const char* token) {
    LaunchOptions& o = gLaunchOptions;
    // token[1] is the letter after the '/' or '-'; a lone "-" gives zero there and falls to
    // default, so it is ignored.
    switch (upperCaseChar(token[1])) {
    case 'D':
        // The folder is the rest of the token, quotes already dropped by readToken: -d"C:\My Dir"
        // gives C:\My Dir.
        copyLimited(o.destinationFolder, token + 2, sizeof o.destinationFolder);
        break;
    case 'E':
        // Only exactly "-el" counts; "-elx" is ignored.
        if (upperCaseChar(token[2]) == 'L' && token[3] == 0) o.elevatedLaunch = true;
        break;
    case 'P':
        o.launchPassword.set(token + 2);
        // "-p" with nothing after it leaves passwordGiven false.
        o.passwordGiven = !o.launchPassword.empty();
        break;
    case 'S': {
        char third = upperCaseChar(token[2]);
        // Only token[2] is looked at, so "-s1x" also means mode 1; "-s3" matches no branch and
        // changes nothing.
        if (third == 0 || third == '1') {
            o.silentMode = 1;
            o.silentSwitch = true;
        } else if (third == '2') {
            o.silentMode = 2;
            o.silentSwitch = true;
        } else if (third == 'P') {
            // The parameters start after "-sp", hence token + 3.
            copyLimited(o.setupParameters, token + 3, sizeof o.setupParameters);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

void parseCommandLine(const char* commandLine) {
    LaunchOptions& o = gLaunchOptions;
    // Every option is cleared first, so a second call does not keep options from the first; within
    // one line a repeated switch overwrites the earlier one.
    std::memset(o.destinationFolder, 0, sizeof o.destinationFolder);
    o.launchPassword.wipe();
    o.passwordGiven = false;
    std::memset(o.setupParameters, 0, sizeof o.setupParameters);
    o.silentMode = 0;
    o.silentSwitch = false;
    o.elevatedLaunch = false;
    if (commandLine == nullptr) return;
    char token[kTokenSize];
    // The first token is the program's own name and is never taken as a switch.
    bool programName = true;
    const char* p = commandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == 0) break;
        p = readToken(p, token);
        if (programName) {
            programName = false;
            continue;
        }
        // Tokens that start with neither '/' nor '-' are skipped.
        if (token[0] == '/' || token[0] == '-') applySwitch(token);
    }
}
