// The controlling terminal of the command-line tools (POSIX build only; the
// module has none).
#pragma once
#include <cstddef>

// Asked while a line is awaited: true when the user has asked the run to stop
// (a signal handler set it). The wait then ends as if the line were empty.
using StopCheck = bool (*)();

// Reads one line from the file descriptor (the line end is dropped; at most
// size - 1 bytes are kept, the rest of the line is read and dropped). False
// at the end of the input, on an error, or when stopRequested (may be null)
// says stop; out is then what was read so far. The stop signals (interrupt,
// termination, hang-up) are held back between the check and the wait, so a
// signal arriving just before the wait still ends it.
bool readTerminalLine(int fd, char* out, size_t size, StopCheck stopRequested);

// Writes prompt to the terminal and reads one line from it with echo off, as
// readTerminalLine does. False when the process has no terminal, the line
// could not be read or a stop was requested; out is then empty.
bool readHiddenLine(const char* prompt, char* out, size_t size, StopCheck stopRequested = nullptr);
