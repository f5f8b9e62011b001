// Prints what a dialog of another program shows, for the end-to-end tests:
//   dialog_probe TITLE_PART   (plain ASCII)
// waits up to 20 seconds for a visible top-level window whose title holds
// TITLE_PART, then prints (texts in UTF-8, rectangles in screen pixels)
//   window EXSTYLE LEFT TOP RIGHT BOTTOM CLIENT_WIDTH CLIENT_HEIGHT DLGFRAME_HEIGHT TITLE
//   child ID CLASS LEFT TOP RIGHT BOTTOM TEXT
// one child line for each direct child in z-order; a progress bar's TEXT is
// "position N". Ends with 1 when no such
// window appeared.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>

namespace {

// Room for a long information window (every extracted name of a run).
const int kTextSize = 65536;

const wchar_t* gWanted;
HWND gFound;

void printUtf8(const wchar_t* text) {
    static char out[kTextSize * 3];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    if (n <= 0) out[0] = 0;
    for (char* p = out; *p; p++)
        if (*p == '\r' || *p == '\n') *p = '|';
    fputs(out, stdout);
}

// Window text through WM_GETTEXT, which the system carries across processes.
void textOf(HWND window, wchar_t* text, int size) {
    text[0] = 0;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &result);
    text[size - 1] = 0;
}

BOOL CALLBACK findWindow(HWND window, LPARAM) {
    wchar_t title[512];
    if (!IsWindowVisible(window) || GetWindowTextW(window, title, 512) <= 0) return TRUE;
    if (wcsstr(title, gWanted) == nullptr) return TRUE;
    gFound = window;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dialog_probe TITLE_PART\n");
        return 2;
    }
    static wchar_t wanted[512];
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, wanted, 512) <= 0) return 2;
    gWanted = wanted;
    for (int i = 0; i < 200 && gFound == nullptr; i++) {
        EnumWindows(findWindow, 0);
        if (gFound == nullptr) Sleep(100);
    }
    if (gFound == nullptr) {
        fprintf(stderr, "dialog_probe: no window\n");
        return 1;
    }
    Sleep(300);  // let the dialog finish its start
    RECT box, client;
    GetWindowRect(gFound, &box);
    GetClientRect(gFound, &client);
    static wchar_t text[kTextSize];
    textOf(gFound, text, kTextSize);
    printf("window %08lx %ld %ld %ld %ld %ld %ld %d ", static_cast<unsigned long>(GetWindowLongW(gFound, GWL_EXSTYLE)),
           box.left, box.top, box.right, box.bottom, client.right, client.bottom, GetSystemMetrics(SM_CYDLGFRAME));
    printUtf8(text);
    printf("\n");
    for (HWND child = GetWindow(gFound, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[64];
        if (GetClassNameW(child, className, 64) <= 0) className[0] = 0;
        GetWindowRect(child, &box);
        printf("child %d ", GetDlgCtrlID(child));
        printUtf8(className);
        printf(" %ld %ld %ld %ld ", box.left, box.top, box.right, box.bottom);
        if (_wcsicmp(className, L"msctls_progress32") == 0) {
            DWORD_PTR position = 0;
            SendMessageTimeoutW(child, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position);
            printf("position %lu", static_cast<unsigned long>(position));
        } else {
            textOf(child, text, kTextSize);
            printUtf8(text);
        }
        printf("\n");
    }
    return 0;
}
