// Process-wide start-up state: the options of the command line and the run state.
#pragma once
#include <cstdint>

struct LaunchOptions {
    char destinationFolder[1024];
    char launchPassword[128];
    char setupParameters[1024];
    int silentMode;
    bool silentSwitch;
    bool elevatedLaunch;
};

enum RunState : int32_t { Running = 0, StopRequested = 1, Closed = 2 };

extern LaunchOptions gLaunchOptions;
extern volatile int32_t gRunState;

// Fills gLaunchOptions from a command line (program name first).
void parseCommandLine(const char* commandLine);
