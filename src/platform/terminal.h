// The controlling terminal of the command-line tools (POSIX build only; the
// module has none).
#pragma once
#include <cstddef>

// Writes prompt to the terminal and reads one line from it with echo off
// (the line end is dropped; at most size - 1 bytes are kept, the rest of the
// line is read and dropped). False when the process has no terminal or the
// line could not be read; out is then empty.
bool readHiddenLine(const char* prompt, char* out, size_t size);
