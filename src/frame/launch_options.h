// The options of the module's command line.
#pragma once
#include <cstdint>

#include "common/password.h"

struct LaunchOptions {
    char destinationFolder[1024];
    // From -p, or the one typed into the password prompt: it serves the
    // whole run and a restart with raised rights. Wiped at shutdown.
    Password launchPassword;
    // The password came with -p: it is on the command line already and may
    // be handed to the copy started with raised rights. A typed one is not
    // put on a command line; the copy asks again.
    bool passwordGiven;
    char setupParameters[1024];
    int silentMode;
    bool silentSwitch;
    bool elevatedLaunch;
};

extern LaunchOptions gLaunchOptions;

// Fills gLaunchOptions from a command line (program name first).
void parseCommandLine(const char* commandLine);
