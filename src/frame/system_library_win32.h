// Libraries the module loads itself, from the system folder only (a library
// of the same name beside the module or in the current folder is never
// taken).
#pragma once
#include <windows.h>

// Loads a library from the system folder by its full name; null when it
// cannot be loaded. The handle stays loaded for the rest of the run.
HMODULE loadSystemLibrary(const char* name);
