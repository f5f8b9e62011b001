// The check that long work makes after every packed read and unpacked write:
// it keeps the user interface alive and ends the run once the user stopped it.
#pragma once

// Quiet for the first 100 ms of the run; after that each call ends the run
// (255) when the run state has left Running, else dispatches one pending
// window message.
void checkCancellation();
