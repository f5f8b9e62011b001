#include "frame/progress_bar_win32.h"

#include <windows.h>
#include <commctrl.h>

#include "frame/start_dialog_win32.h"
#include "resources/resource_ids.h"

namespace {

const uint32_t kNone = 0xFFFFFFFFu;

// The position last asked for, and the one on the bar; none at first.
uint32_t gWantedPercent = kNone;
uint32_t gShownPercent = kNone;

void putOnBar() {
    SendDlgItemMessageA(gMainWindow, IDC_PROGRESS, PBM_SETPOS, gWantedPercent, 0);
    gShownPercent = gWantedPercent;
}

}  // namespace

void setProgressBar(uint32_t percent) {
    // Called for every block: only a change asks the system anything.
    if (percent == gWantedPercent || !gMainWindow) return;
    gWantedPercent = percent;
    if (IsWindowVisible(gMainWindow)) putOnBar();
}

void showPendingProgress() {
    if (gMainWindow && gWantedPercent != gShownPercent) putOnBar();
}
