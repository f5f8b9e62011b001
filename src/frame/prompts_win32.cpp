// The questions extraction asks: password, next volume, replace an existing
// file (with its rename dialog). All are modal and owned by the start dialog.
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstring>

#include "common/messages.h"
#include "common/user_interface.h"
#include "frame/dialog_translation_win32.h"
#include "files/path_names.h"
#include "frame/launch_options.h"
#include "frame/start_dialog_win32.h"
#include "frame/system_library_win32.h"
#include "resources/resource_ids.h"
#include "text/format_text.h"

namespace {

const size_t kNameSize = 1024;

// ---------------------------------------------------------------- password

INT_PTR CALLBACK passwordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs before the switch, for every message the dialog gets, handled or not.
    dialogMessageHook(window, message, "GETPASSWORD1");
    switch (message) {
    case WM_INITDIALOG:
        // lParam is the file name promptPassword passes in.
        SetDlgItemTextA(window, IDC_PASSWORD_FILE, reinterpret_cast<const char*>(lParam));
        // One less than the buffer, so the text read at IDOK fits with its terminating zero.
        SendDlgItemMessageA(window, IDC_PASSWORD, EM_LIMITTEXT, Password::kCapacity - 1, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Writes straight into the run's password; a cancelled dialog leaves it as it was.
            GetDlgItemTextA(window, IDC_PASSWORD, gLaunchOptions.launchPassword.buffer(), Password::kCapacity);
            EndDialog(window, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---------------------------------------------------------------- next volume

// The file pickers of comdlg32.dll, loaded the first time one is shown:
// linked from the start, the library and the printing libraries it needs
// would be loaded by every run, most of which never show a picker.
struct FilePickers {
    using Picker = BOOL(WINAPI*)(LPOPENFILENAMEA);
    using LastError = DWORD(WINAPI*)();
    Picker open = nullptr;
    Picker save = nullptr;
    LastError lastError = nullptr;
};

const FilePickers* filePickers() {
    static FilePickers pickers;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        if (HMODULE library = loadSystemLibrary("comdlg32.dll")) {
            pickers.open = reinterpret_cast<FilePickers::Picker>(
                reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameA")));
            pickers.save = reinterpret_cast<FilePickers::Picker>(
                reinterpret_cast<void*>(GetProcAddress(library, "GetSaveFileNameA")));
            pickers.lastError = reinterpret_cast<FilePickers::LastError>(
                reinterpret_cast<void*>(GetProcAddress(library, "CommDlgExtendedError")));
        }
    }
    // Null unless all three entry points were found; a failed load is not tried again, because
    // loaded is set first.
    return pickers.open != nullptr && pickers.save != nullptr && pickers.lastError != nullptr ? &pickers : nullptr;
}

// File picker; true with the chosen name in fileBuffer (1024 bytes).
bool chooseFile(HWND owner, const char* title, char* fileBuffer, bool forSaving, const char* extraFilter) {
    const FilePickers* pickers = filePickers();
    if (pickers == nullptr) return false;
    char filter[1024];
    size_t at = 0;
    // Each entry ends in its zero; the two extra bytes keep room for the zero closing the list, so
    // an entry that would not fit is dropped whole: at 1010 with a 20-byte entry, 1032 reaches the
    // limit.
    auto add = [&](const char* text) {
        size_t length = strlen(text);
        if (at + length + 2 >= sizeof filter) return;
        memcpy(filter + at, text, length + 1);
        at += length + 1;
    };
    if (extraFilter && extraFilter[0]) {
        // Added twice: the picker reads the list in pairs of shown text and pattern, and the
        // pattern serves as both.
        add(extraFilter);
        add(extraFilter);
    }
    add(loadText(MsgAllFiles));
    add("*");
    // The second zero after the last entry ends the list.
    filter[at] = 0;

    char currentFolder[MAX_PATH];
    currentFolder[0] = 0;
    // A name with no folder, separator or drive colon would otherwise start wherever the picker
    // chooses.
    if (strpbrk(fileBuffer, "\\/:") == nullptr) {  // a bare name starts in the current folder
        DWORD length = GetCurrentDirectoryA(sizeof currentFolder, currentFolder);
        // A failed or cut look-up leaves no starting folder rather than a wrong one.
        if (length == 0 || length >= sizeof currentFolder) currentFolder[0] = 0;
    }

    // Two attempts at most: the second opens with an empty name, after the picker refused the
    // prefilled one.
    for (int attempt = 0; attempt < 2; attempt++) {
        OPENFILENAMEA open;
        memset(&open, 0, sizeof open);
        // The shorter structure size, without the fields added later at its end.
        open.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        open.hwndOwner = owner;
        open.hInstance = gModuleInstance;
        open.lpstrFilter = filter;
        open.lpstrFile = fileBuffer;
        open.nMaxFile = kNameSize;
        open.lpstrTitle = title;
        open.lpstrInitialDir = currentFolder[0] ? currentFolder : nullptr;
        // OFN_NOCHANGEDIR keeps the process's current folder unchanged by browsing;
        // OFN_NOTESTFILECREATE stops the picker from creating a file to test the name.
        open.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
        BOOL chosen = forSaving ? pickers->save(&open) : pickers->open(&open);
        if (chosen) return true;
        // A cancel or any other picker error ends the browsing; only an invalid prefilled name is
        // retried.
        if (pickers->lastError() != FNERR_INVALIDFILENAME) return false;
        fileBuffer[0] = 0;  // the picker refused the prefilled name
    }
    return false;
}

INT_PTR CALLBACK nextVolumeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogMessageHook(window, message, "ASKNEXTVOL");
    // Read for every message; it is still zero until WM_INITDIALOG stores it, and is used only by
    // commands.
    char* volumeName = reinterpret_cast<char*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // The caller's buffer, so that OK and Browse can write the chosen name into it.
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        SetDlgItemTextA(window, IDC_VOLUME_NAME, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Copies the edited name back, at most kNameSize bytes with its zero.
            GetDlgItemTextA(window, IDC_VOLUME_NAME, volumeName, kNameSize);
            EndDialog(window, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(window, 0);
            return TRUE;
        case IDC_VOLUME_BROWSE: {
            char pattern[kNameSize];
            // A copy of the name part as the filter pattern, since chooseFile writes its result
            // into volumeName itself.
            lstrcpynA(pattern, pointToName(volumeName), sizeof pattern);
            // The edit box is changed only when a file was chosen.
            if (chooseFile(window, loadText(MsgNextVolume), volumeName, false, pattern))
                SetDlgItemTextA(window, IDC_VOLUME_NAME, volumeName);
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}

// ---------------------------------------------------------------- replace

struct ReplaceQuestion {
    const char* fileName;
    // Only 32 bits, as the sizes shown for the existing file.
    uint32_t newSize;
    // DOS date in the high 16 bits, DOS time in the low 16.
    uint32_t newDosTime;
};

// Decimal with the user's thousands separator, no decimals.
void formatNumber(uint32_t value, char* out, size_t outSize) {
    // Looked up once per process; only the first character of the user's separator is used, ','
    // when there is none.
    static char separator[2];
    if (!separator[0]) {
        char locale[8];
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, locale, sizeof locale) > 0 && locale[0])
            separator[0] = locale[0];
        else
            separator[0] = ',';
    }
    char digits[16];
    // GetNumberFormatA takes the number as a string of plain digits.
    formatText(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    NUMBERFMTA format;
    format.NumDigits = 0;
    format.LeadingZero = 0;
    // Groups of three digits: with '.' as separator 1234567 becomes "1.234.567".
    format.Grouping = 3;
    format.lpDecimalSep = const_cast<char*>(".");
    format.lpThousandSep = separator;
    format.NegativeOrder = 0;
    // When formatting fails the plain digits are shown.
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, static_cast<int>(outSize)) <= 0)
        lstrcpynA(out, digits, static_cast<int>(outSize));
}

void showTime(HWND window, int id, const SYSTEMTIME& time) {
    char date[50], clock[50], text[160];
    // A part that cannot be formatted is left empty rather than failing the line.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof date) <= 0) date[0] = 0;
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof clock) <= 0) clock[0] = 0;
    formatText(text, sizeof text, "%s %s %s", loadText(MsgModifiedOn), date, clock);
    SetDlgItemTextA(window, id, text);
}

void showSize(HWND window, int id, uint32_t size) {
    char number[32], text[128];
    formatNumber(size, number, sizeof number);
    formatText(text, sizeof text, "%s %s", number, loadText(MsgBytes));
    SetDlgItemTextA(window, id, text);
}

void initReplaceDialog(HWND window, const ReplaceQuestion& question) {
    char name[kNameSize];
    lstrcpynA(name, question.fileName, sizeof name);
    // Steps by whole characters, so only single-byte '/' characters become backslashes.
    for (char* p = name; *p; p = CharNextA(p))
        if (*p == '/') *p = '\\';
    SetDlgItemTextA(window, IDC_REPLACE_NAME, name);

    SHFILEINFOA shell;
    memset(&shell, 0, sizeof shell);
    HICON icon = nullptr;
    // The existing file's icon stands for both files; replaceProc destroys it when the dialog
    // ends.
    if (SHGetFileInfoA(name, 0, &shell, sizeof shell, SHGFI_ICON)) icon = shell.hIcon;
    if (icon) SendDlgItemMessageA(window, IDC_OLD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(name, &found);
    // Without an existing entry the dialog shows only the name and icon.
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    FILETIME local;
    SYSTEMTIME time;
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time))
        showTime(window, IDC_OLD_TIME, time);
    // A folder has no size of its own; only the low 32 bits of a file's size are shown.
    if (!isFolder) showSize(window, IDC_OLD_SIZE, found.nFileSizeLow);

    if (icon) SendDlgItemMessageA(window, IDC_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    FILETIME newTime;
    // Splits the packed value into its DOS date (high half) and time (low half).
    if (DosDateTimeToFileTime(static_cast<WORD>(question.newDosTime >> 16),
                              static_cast<WORD>(question.newDosTime & 0xFFFF), &newTime) &&
        FileTimeToSystemTime(&newTime, &time))
        showTime(window, IDC_NEW_TIME, time);
    // For a folder the new size is shown only when it is not zero.
    if (!isFolder || question.newSize != 0) showSize(window, IDC_NEW_SIZE, question.newSize);
}

INT_PTR CALLBACK replaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogMessageHook(window, message, "REPLACEFILEDLG");
    switch (message) {
    case WM_INITDIALOG:
        // lParam points at promptReplace's question, which lives through the modal call.
        initReplaceDialog(window, *reinterpret_cast<const ReplaceQuestion*>(lParam));
        return TRUE;
    case WM_COMMAND: {
        int result = 0;
        switch (LOWORD(wParam)) {
        // The numbers are the ones promptReplace's switch reads as choices.
        case IDC_REPLACE_YES: result = 1; break;
        case IDC_REPLACE_NO: result = 2; break;
        case IDC_REPLACE_YESALL: result = 3; break;
        case IDC_REPLACE_RENAME: result = 4; break;
        case IDC_REPLACE_CANCEL:
        case IDCANCEL: result = 5; break;
        case IDC_REPLACE_NOALL: result = 6; break;
        // Other commands leave the dialog open.
        default: return FALSE;
        }
        // Both icon controls hold the same handle, so it is destroyed once, from the old file's
        // control.
        HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(window, IDC_OLD_ICON, STM_GETICON, 0, 0));
        if (icon) DestroyIcon(icon);
        EndDialog(window, result);
        return TRUE;
    }
    }
    return FALSE;
}

INT_PTR CALLBACK renameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogMessageHook(window, message, "RENAMEDLG");
    switch (message) {
    case WM_INITDIALOG:
        // Keeps the caller's name buffer for the OK command.
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        SetDlgItemTextA(window, IDC_RENAME_FROM, reinterpret_cast<const char*>(lParam));
        SetDlgItemTextA(window, IDC_RENAME_TO, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char* fileName = reinterpret_cast<char*>(GetWindowLongPtrA(window, DWLP_USER));
            GetDlgItemTextA(window, IDC_RENAME_TO, fileName, 80);  // at most 79 characters
            EndDialog(window, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

bool promptPassword(PasswordPurpose purpose, const char* fileName, Password& out) {
    // A password from -p or from an earlier prompt is used again without asking.
    if (gLaunchOptions.launchPassword.empty()) {
        // The prompt writes into the run's password, which then serves every
        // later question and a restart with raised rights.
        HWND owner = gMainWindow;
        // For encrypted headers while the start dialog is hidden, the prompt gets no owner and
        // stands as a window of its own.
        if (purpose == PasswordPurpose::EncryptedHeads && owner && !IsWindowVisible(owner)) owner = nullptr;
        INT_PTR result = DialogBoxParamA(gModuleInstance, "GETPASSWORD1", owner, passwordProc,
                                         reinterpret_cast<LPARAM>(fileName));
        // Anything but OK, including a dialog that could not be made, stops the run with an empty
        // password.
        if (result != 1) {
            out.wipe();
            gProcess.runState = StopRequested;
            return false;
        }
    }
    out.copyFrom(gLaunchOptions.launchPassword);
    // OK with an empty field still fails here.
    return !out.empty();
}

bool promptNextVolume(NameBuffer& volumeName) {
    // Nobody can answer an unattended run: the volume counts as absent.
    if (unattendedRun()) return false;
    // True only on OK; the dialog may have changed volumeName.
    return DialogBoxParamA(gModuleInstance, "ASKNEXTVOL", gMainWindow, nextVolumeProc,
                           reinterpret_cast<LPARAM>(volumeName)) == 1;
}

ReplaceResult promptReplace(NameBuffer& fileName, uint32_t newSize, uint32_t newDosTime) {
    // The question holds the caller's name buffer, the one a rename writes into.
    ReplaceQuestion question = {fileName, newSize, newDosTime};
    for (;;) {
        int result;
        // The "to all" answers stay in gDialogFlags for every later file, and come before the
        // unattended default.
        if (gDialogFlags.overwriteAll)
            result = 1;
        else if (gDialogFlags.skipAllExisting)
            result = 2;
        else if (unattendedRun())
            result = 2;  // nobody can answer: keep what is there unless the script said otherwise
        else
            result = static_cast<int>(DialogBoxParamA(gModuleInstance, "REPLACEFILEDLG", gMainWindow, replaceProc,
                                                      reinterpret_cast<LPARAM>(&question)));
        switch (result) {
        case ChoiceYes:
            // Clears read-only and other attributes that would keep the file from being
            // overwritten.
            SetFileAttributesA(fileName, FILE_ATTRIBUTE_NORMAL);
            return ReplaceResult{ReplaceYes, ChoiceYes};
        case ChoiceNo:
            return ReplaceResult{ReplaceNo, ChoiceNo};
        case ChoiceYesToAll:
            gDialogFlags.overwriteAll = true;
            SetFileAttributesA(fileName, FILE_ATTRIBUTE_NORMAL);
            return ReplaceResult{ReplaceYes, ChoiceYesToAll};
        case ChoiceRename:
            // On OK the rename dialog has already written the new name into fileName for the
            // caller.
            if (DialogBoxParamA(gModuleInstance, "RENAMEDLG", gMainWindow, renameProc,
                                reinterpret_cast<LPARAM>(fileName)) == 1)
                return ReplaceResult{ReplaceRename, ChoiceRename};
            // A cancelled rename leaves fileName unchanged and asks again.
            continue;  // back to the replace question
        case ChoiceCancel:
            // Cancel also stops the whole run, not just this file.
            gProcess.runState = StopRequested;
            return ReplaceResult{ReplaceCancel, ChoiceCancel};
        case ChoiceNoToAll:
            gDialogFlags.skipAllExisting = true;
            return ReplaceResult{ReplaceNo, ChoiceNoToAll};
        default:
            // The prompt could not be shown: the letter stays "no".
            return ReplaceResult{ReplaceNo, ChoiceFailed};
        }
    }
}
