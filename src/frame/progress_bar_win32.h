// The start dialog's progress bar (control 104). Positions reach the bar at
// most once in 40 ms while the dialog is visible, the end at once, and a
// position held back is set by a timer of the start dialog; while the dialog
// is hidden only the latest position is kept, and it is set when the dialog
// is shown. Each new position is a redraw request to the system, and many
// small files would otherwise move the bar every few files.
#pragma once
#include <windows.h>

#include <cstdint>

// A new position, 0 to 100.
void setProgressBar(uint32_t percent);
// Sets a position held back, if any (the dialog is being shown).
void showPendingProgress();
// The start dialog's WM_TIMER: true when the timer was the bar's.
bool onProgressTimer(WPARAM timerId);
