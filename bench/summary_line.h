// The one line format every benchmark program prints for the closing summary
// of `make bench`: a figure of one build beside its anchor (the reference it
// is measured against). scripts/bench gathers the lines of all programs and
// prints them as one table. Plain C stdio, so that the i686 programs, which
// run under Wine without the benchmark library, print the same.
#pragma once
#include <cstdio>

// build: "native" or "i686"; unit: "MB/s" (higher is better), "ms" or "KiB"
// (lower is better). scripts/bench-installers prints the same format from sh.
inline void printSummaryLine(const char* build, const char* figure, double value, const char* anchor,
                             double anchorValue, const char* unit) {
    std::printf("summary|%s|%s|%.1f|%s|%.1f|%s\n", build, figure, value, anchor, anchorValue, unit);
}
