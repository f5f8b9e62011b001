// The information window of the start dialog (control 103): the log of a
// run. Lines wait in a backlog and reach the control in batches: at once
// when the last batch is 100 ms old, else by a timer of the start dialog;
// while the dialog is hidden they wait until it is shown (or a box is put
// over it), so a silent run lays out no text that nobody reads.
#pragma once
#include <windows.h>

// Control 103 of the start dialog (plain or rich edit), or null.
HWND textArea();
// One line, normal or error style (dark red, bold).
void appendLogLine(bool isError, const char* text);
// Puts every waiting line into the control now.
void showPendingLogLines();
// Empties the control and drops the waiting lines.
void clearLogWindow();
// The start dialog's WM_TIMER: true when the timer was the log's.
bool onLogTimer(WPARAM timerId);
