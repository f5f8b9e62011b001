// Native versions of the seven well-known filter programs (x86 calls, IA-64
// branches, delta, image, audio, case restore). They work on the filter
// machine's memory with its registers, exactly like the interpreted code.
#pragma once
#include <cstdint>

enum StandardFilter : uint32_t {
    StdNone = 0, StdE8 = 1, StdE8E9 = 2, StdItanium = 3, StdRgb = 4, StdAudio = 5, StdDelta = 6, StdCaseRestore = 7,
};

// memory: kFilterMemorySize + 4 bytes; r: R0-R7.
void runStandardFilter(uint32_t number, uint8_t* memory, const uint32_t* r);
