#include "frame/progress_bar_win32.h"

#include <commctrl.h>

#include "frame/start_dialog_win32.h"
#include "resources/resource_ids.h"

namespace {

const UINT_PTR kBarTimerId = 2;
const DWORD kBarMilliseconds = 40;
const uint32_t kNone = 0xFFFFFFFFu;

uint32_t gShownPercent = kNone;
uint32_t gPendingPercent = kNone;
DWORD gShownTick = 0;
bool gTimerArmed = false;

void putOnBar(uint32_t percent) {
    gPendingPercent = kNone;
    if (gTimerArmed) {
        KillTimer(gMainWindow, kBarTimerId);
        gTimerArmed = false;
    }
    if (percent == gShownPercent) return;
    SendDlgItemMessageA(gMainWindow, IDC_PROGRESS, PBM_SETPOS, percent, 0);
    gShownPercent = percent;
    gShownTick = GetTickCount();
}

}  // namespace

void setProgressBar(uint32_t percent) {
    if (!gMainWindow) return;
    if (percent == gShownPercent && gPendingPercent == kNone) return;
    if (!IsWindowVisible(gMainWindow)) {
        gPendingPercent = percent;
        return;
    }
    if (percent == 100 || GetTickCount() - gShownTick >= kBarMilliseconds) {
        putOnBar(percent);
        return;
    }
    gPendingPercent = percent;
    if (!gTimerArmed) {
        gTimerArmed = SetTimer(gMainWindow, kBarTimerId, kBarMilliseconds, nullptr) != 0;
        if (!gTimerArmed) putOnBar(percent);
    }
}

void showPendingProgress() {
    if (gMainWindow && gPendingPercent != kNone) putOnBar(gPendingPercent);
}

bool onProgressTimer(WPARAM timerId) {
    if (timerId != kBarTimerId) return false;
    showPendingProgress();
    if (gTimerArmed) {
        KillTimer(gMainWindow, kBarTimerId);
        gTimerArmed = false;
    }
    return true;
}
