// The module's way out of the process. The module links without the C
// runtime's start-up and exit code, so it keeps the exit-time list that
// atexit fills itself: exitModule runs it (last registered first) and ends
// the process with the code. The main routine ends through it, and so does
// the fatal path.
#pragma once

[[noreturn]] void exitModule(int code);
