/*
 * Starts the clock on the first call and stays quiet for 100 ms. After that, each call either ends
 * a stopped run or pumps one window message.
 */
#include "common/cancellation.h"

#include "common/exit_code.h"
#include "common/process_state.h"
#include "common/user_interface.h"
#include "platform/platform.h"

namespace {
const uint32_t kQuietMilliseconds = 100;
}

void checkCancellation() {
    CancelClock& clock = gProcess.cancel;
    uint32_t now = platformTickCount();
    if (!clock.started) {
        clock.started = true;
        clock.firstTick = now;
        return;
    }
    if (!clock.active) {
        // Unsigned subtraction survives a wrap: first 0xFFFFFFF0, now 0x50 gives 96, still quiet.
        if (now - clock.firstTick < kQuietMilliseconds) return;
        clock.active = true;
    }
    if (gProcess.runState != Running) {
        setExitCode(ExitUserBreak);
        fatalError(ExitUserBreak);
    }
    ui()->pumpOneMessage();
}
