// What the translation block does to the module's dialogs: every dialog
// procedure hands each message first to dialogMessageHook with its resource
// name. WM_SETFONT lays a dialog out right-to-left when the reading direction
// says so; WM_INITDIALOG translates its title and control texts and scales it.
#pragma once
#include <windows.h>

void dialogMessageHook(HWND dialog, UINT message, const char* name);
void translateDialog(HWND dialog, const char* name);
// After loadMessageTable: right-to-left when the module holds a dialog
// resource named "RTL", or else when the block translates "LTR" as "RTL".
void setReadingDirection(HINSTANCE module);
