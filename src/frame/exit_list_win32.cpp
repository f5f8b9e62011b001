#include "frame/exit_list_win32.h"

#include <windows.h>

#include <cstdlib>

namespace {
const int kMaxExitFunctions = 32;
void (*gExitFunctions[kMaxExitFunctions])();
int gExitFunctionCount = 0;
}  // namespace

// The C library's atexit for the module's own code: 0 when registered,
// nonzero when the list is full.
extern "C" int __cdecl atexit(void(__cdecl* function)()) {
    if (gExitFunctionCount == kMaxExitFunctions) return -1;
    gExitFunctions[gExitFunctionCount++] = function;
    return 0;
}

void exitModule(int code) {
    // A function that ends the process itself, or registers another, is
    // taken off the list first: each runs once.
    while (gExitFunctionCount > 0) gExitFunctions[--gExitFunctionCount]();
    ExitProcess(static_cast<UINT>(code));
}
