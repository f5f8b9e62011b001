// The information window: a backlog of lines put into the rich edit control
// in batches, with the control's redrawing held while a batch goes in.
#include "frame/information_window_win32.h"

#include <richedit.h>

#include <cstring>
#include <new>

#include "frame/html_view_win32.h"
#include "frame/log_backlog.h"
#include "frame/start_dialog_win32.h"
#include "resources/resource_ids.h"

namespace {

const UINT_PTR kLogTimerId = 1;
const DWORD kBatchMilliseconds = 100;
// What may wait for a hidden dialog before it goes into the control anyway.
const size_t kHiddenBacklogLimit = 256 * 1024;

// Made on first use in static storage and never destroyed: no global
// constructor or exit-time destructor for the module.
alignas(LogBacklog) unsigned char gBacklogStorage[sizeof(LogBacklog)];
LogBacklog* gBacklog = nullptr;
DWORD gLastBatchTick = 0;
bool gTimerArmed = false;

LogBacklog& backlog() {
    if (!gBacklog) gBacklog = new (gBacklogStorage) LogBacklog();
    return *gBacklog;
}

// Applies the style of a line to the selection: bold as the default format
// has it, or bold dark red for an error; `plain` ends an error line (bold
// off, automatic colour).
void setLineStyle(HWND area, bool isError, bool plain) {
    CHARFORMATA format;
    memset(&format, 0, sizeof format);
    format.cbSize = sizeof format;
    if (plain) {
        format.dwMask = CFM_BOLD | CFM_COLOR;
        format.dwEffects = CFE_AUTOCOLOR;
    } else {
        SendMessageA(area, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
        format.dwMask = CFM_BOLD;
        if (isError) {
            format.dwMask |= CFM_COLOR;
            format.dwEffects = CFE_BOLD;
            format.crTextColor = RGB(160, 0, 0);
        }
    }
    SendMessageA(area, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void insertText(HWND area, const char* text) {
    SendMessageA(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

void disarmTimer() {
    if (!gTimerArmed) return;
    KillTimer(gMainWindow, kLogTimerId);
    gTimerArmed = false;
}

}  // namespace

// Looked up again only when the dialog or the control changed (a look-up
// asks the system).
HWND textArea() {
    static HWND dialog = nullptr;
    static HWND area = nullptr;
    if (dialog != gMainWindow || !area || !IsWindow(area)) {
        dialog = gMainWindow;
        area = gMainWindow ? GetDlgItem(gMainWindow, IDC_TEXTAREA) : nullptr;
    }
    return area;
}

void showPendingLogLines() {
    disarmTimer();
    gLastBatchTick = GetTickCount();
    HWND area = textArea();
    if (!area) {
        backlog().clear();
        return;
    }
    if (backlog().empty()) return;
    // Painting is held while the batch goes in, and done once afterwards.
    const bool visible = IsWindowVisible(area) != FALSE;
    if (visible) SendMessageA(area, WM_SETREDRAW, FALSE, 0);
    const int end = GetWindowTextLengthA(area);
    SendMessageA(area, EM_SETSEL, end, end);
    // Every insertion leaves the caret at the end of the text.
    backlog().take([area](bool isError, const char* text) {
        setLineStyle(area, isError, false);
        insertText(area, text);
        if (isError) {
            setLineStyle(area, false, true);
            insertText(area, "\r\n");
        }
    });
    if (visible) {
        SendMessageA(area, WM_SETREDRAW, TRUE, 0);
        // The frame too: the scroll bar may have come or changed meanwhile.
        RedrawWindow(area, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }
}

void appendLogLine(bool isError, const char* text) {
    HWND area = textArea();
    if (!area) return;
    if (!gDialogFlags.logShown) {
        destroyViewWindow(gStartTextView);
        ShowWindow(area, SW_SHOW);
        SetWindowTextA(area, "");
        gDialogFlags.logShown = true;
    }
    backlog().add(isError, text);
    if (!IsWindowVisible(gMainWindow)) {
        if (backlog().bytes() >= kHiddenBacklogLimit) showPendingLogLines();
        return;
    }
    if (GetTickCount() - gLastBatchTick >= kBatchMilliseconds) {
        showPendingLogLines();
    } else if (!gTimerArmed) {
        gTimerArmed = SetTimer(gMainWindow, kLogTimerId, kBatchMilliseconds, nullptr) != 0;
        if (!gTimerArmed) showPendingLogLines();
    }
}

void clearLogWindow() {
    backlog().clear();
    disarmTimer();
    if (HWND area = textArea()) SetWindowTextA(area, "");
}

bool onLogTimer(WPARAM timerId) {
    if (timerId != kLogTimerId) return false;
    showPendingLogLines();
    return true;
}
