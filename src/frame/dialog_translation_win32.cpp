// Translation, scaling and layout direction of the module's dialogs.
#include "frame/dialog_translation_win32.h"

#include "frame/dialog_scaling.h"
#include "frame/message_table.h"

namespace {

// Upper bound on children visited, so a sibling chain that never ends still stops the loop.
const int kMaxChildren = 512;
const DWORD kLayoutRightToLeft = 0x400000;

Box boxOf(const RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }

// Windows with no text, or whose text cannot be read, are left as they are; the text is only set
// again when translateText reports a translation.
void translateWindowText(HWND window, const char* name) {
    char text[1024];
    if (GetWindowTextA(window, text, sizeof text) <= 0) return;
    if (translateText(text, text, sizeof text, name, MessageKind::Dialog)) SetWindowTextA(window, text);
}

}  // namespace

void setReadingDirection(HINSTANCE module) {
    gMessageTable.rightToLeft =
        FindResourceA(module, "RTL", MAKEINTRESOURCEA(5) /* RT_DIALOG */) != nullptr || translationSaysRightToLeft();
}

void translateDialog(HWND dialog, const char* name) {
    char factors[kMessageTextLimit + 1];
    // The scale factors come from translating an empty text under the dialog's name.
    translateText("", factors, sizeof factors, name, MessageKind::Dialog);
    const ScaleFactors f = parseScaleFactors(factors);

    RECT windowRect, clientRect;
    GetWindowRect(dialog, &windowRect);
    GetClientRect(dialog, &clientRect);
    const Box dialogBox = boxOf(windowRect);
    // Both the frame and dialogBox are taken before any resizing, so children, which have not
    // moved yet, are measured against the dialog's original rectangle.
    FrameSize frame = frameSize(dialogBox, boxOf(clientRect));
    if (f.scaled()) {
        int width, height;
        scaledDialogSize(boxOf(clientRect), frame, f, width, height);
        SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    }

    translateWindowText(dialog, name);
    // scaledChildBox expects the frame height less the dialog frame, so this is subtracted only
    // after the dialog itself has been sized.
    frame.height -= GetSystemMetrics(SM_CYDLGFRAME);

    HWND first = GetWindow(dialog, GW_CHILD);
    HWND child = first;
    // The walk ends at the last sibling, after kMaxChildren windows, or when the sibling chain
    // leads back to the first child.
    for (int n = 0; child != nullptr && n < kMaxChildren; n++) {
        translateWindowText(child, name);
        if (f.scaled()) {
            RECT childRect;
            GetWindowRect(child, &childRect);
            Box b = scaledChildBox(boxOf(childRect), dialogBox, frame, f);
            SetWindowPos(child, nullptr, b.left, b.top, b.width(), b.height(), SWP_NOZORDER);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}

void dialogMessageHook(HWND dialog, UINT message, const char* name) {
    // Adds the right-to-left layout bit to the dialog's extended style while leaving the existing
    // bits in place.
    if (message == WM_SETFONT && gMessageTable.rightToLeft)
        SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) | kLayoutRightToLeft);
    else if (message == WM_INITDIALOG)
        translateDialog(dialog, name);
}
