// Everything that lives for a whole run of the program in one record: the
// run state that Cancel changes, the exit code with its error count, and the
// clock of the cancellation check. resetProcessState() starts a run afresh;
// programs call it once at start, tests and fuzz targets before each case.
#pragma once
#include <cstdint>

enum RunState : int32_t { Running = 0, StopRequested = 1, Closed = 2 };

struct ExitCodeState {
    int32_t exitCode;
    int32_t errorCount;
};

struct CancelClock {
    // Tick count of the first cancellation check of the run.
    uint32_t firstTick;
    bool started;
    // Set once the quiet time has passed, so a wrapping tick count cannot
    // bring it back.
    bool active;
};

struct ProcessState {
    // Written by the user interface (Cancel), read by the running work.
    volatile int32_t runState;
    ExitCodeState exit;
    CancelClock cancel;
};

// Constant-initialised: no code runs before main.
extern ProcessState gProcess;

void resetProcessState();
