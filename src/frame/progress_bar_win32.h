// The start dialog's progress bar (control 104). While the dialog is hidden
// (a silent run) only the latest position is kept, and it is set when the
// dialog is shown: each new position is a redraw request to the system, and
// many small files would move a bar that nobody sees every few files.
#pragma once
#include <cstdint>

// A new position, 0 to 100.
void setProgressBar(uint32_t percent);
// Sets a position held back, if any (the dialog is being shown).
void showPendingProgress();
