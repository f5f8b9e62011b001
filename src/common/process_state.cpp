/*
 * Defines the one process record, starting at the same values resetProcessState sets.
 */
#include "common/process_state.h"

ProcessState gProcess = {Running, {0, 0}, {0, false, false}};

void resetProcessState() {
    gProcess.runState = Running;
    gProcess.exit = ExitCodeState{0, 0};
    gProcess.cancel = CancelClock{0, false, false};
}
