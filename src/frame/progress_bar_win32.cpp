#include "frame/progress_bar_win32.h"

#include <commctrl.h>

#include "frame/start_dialog_win32.h"
#include "resources/resource_ids.h"

namespace {

const uint32_t kNone = 0xFFFFFFFFu;

uint32_t gShownPercent = kNone;
uint32_t gPendingPercent = kNone;

void putOnBar(uint32_t percent) {
    gPendingPercent = kNone;
    if (percent == gShownPercent) return;
    SendDlgItemMessageA(gMainWindow, IDC_PROGRESS, PBM_SETPOS, percent, 0);
    gShownPercent = percent;
}

}  // namespace

void setProgressBar(uint32_t percent) {
    if (!gMainWindow) return;
    if (IsWindowVisible(gMainWindow))
        putOnBar(percent);
    else
        gPendingPercent = percent;
}

void showPendingProgress() {
    if (gMainWindow && gPendingPercent != kNone) putOnBar(gPendingPercent);
}
