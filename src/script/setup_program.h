// What a Setup or Presetup command starts, and how the module waits for it.
// The program name starts at the first character, or after a leading quote;
// the scan for its end turns the quote that closes a quoted part into a
// blank; a blank ends the name and the parameters follow it; a '/' right
// after a character of the name also ends the name, and the parameters
// start at the '/'. The -sp switch's text replaces the parameters. ".inf"
// files are started with the verb "Install". A name that exists as a file
// becomes its full path; a Presetup program must exist (as named, or with
// ".exe" appended) or it is not started.
#pragma once
#include <cstddef>
#include <cstdint>

const size_t kSetupLineLimit = 1014;  // a command line this long or longer is not run

struct SetupProgram {
    char file[1024];        // what is started: the full path when the file exists
    char retryFile[1024];   // the name as the script has it, for the second attempt
    char parameters[1024];  // empty when none
    bool install;           // ".inf": started with the verb "Install"
    bool waitForEnd;        // TempMode or Presetup: the module waits until it ends
    uint32_t sleepAfter;    // milliseconds to wait after the start (0: none)
};

// False when nothing is to be started. setupParameters: from -sp, "" for none.
bool prepareSetupProgram(const char* commandLine, bool isPresetup, bool tempModeActive,
                         const char* setupParameters, SetupProgram& out);
