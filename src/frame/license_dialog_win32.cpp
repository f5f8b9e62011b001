// The license dialog "LICENSEDLG": the script's License text with Accept and
// Decline. Without a License command it ends at once with Accept, unseen.
#include <windows.h>

#include "frame/html_view_win32.h"
#include "frame/start_dialog_win32.h"
#include "resources/resource_ids.h"
#include "script/script_state.h"

INT_PTR CALLBACK licenseDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        if (gSidebarBitmap)
            SendDlgItemMessageA(window, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(gSidebarBitmap));
        if (gModuleIcon) SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gModuleIcon));
        runScriptPass(window, LicensePass);
        if (gScript.licenseText.text == nullptr) {
            EndDialog(window, 1);
            return TRUE;
        }
        SendDlgItemMessageA(window, IDC_LICENSE_TEXT, EM_SETLIMITTEXT, 0, 0);
        showText(gLicenseTextView, GetDlgItem(window, IDC_LICENSE_TEXT), gScript.licenseText.text);
        freeHeapText(gScript.licenseText);
        // Accept has the focus, so the text is not shown selected.
        SetFocus(GetDlgItem(window, IDOK));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) EndDialog(window, 1);
        if (LOWORD(wParam) == IDCANCEL) EndDialog(window, 0);
        return TRUE;
    case WM_DESTROY:
        destroyViewWindow(gLicenseTextView);
        break;
    }
    return FALSE;
}
