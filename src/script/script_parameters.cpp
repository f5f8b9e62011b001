/*
 * Splits a script value into the fixed parameter slots in one left-to-right scan. Each character
 * goes through a bounded append that keeps the current slot terminated. A quote-state flag and the
 * start of the current parameter decide how each quote is read.
 */
#include "script/script_parameters.h"

#include <cstring>

void splitParameters(const char* value, ScriptParameters& out) {
    // Clearing every slot first is what leaves missing parameters empty, also when the scan
    // returns early after the last slot.
    for (int i = 0; i < kScriptParameterCount; i++) out.item[i][0] = 0;
    int index = 0;
    size_t length = 0;
    bool quoted = false;
    const char* start = value;  // where the current parameter began
    const char* p = value;
    auto put = [&](char c) {
        // Characters past kScriptTextSize - 1 are dropped, but the slot stays terminated.
        if (length < kScriptTextSize - 1) out.item[index][length++] = c;
        out.item[index][length] = 0;
    };
    while (*p != 0) {
        if (*p == '"') {
            if (p[1] == '"') {
                if (p == start && (p[2] == ',' || p[2] == 0)) {
                    p += 2;  // "" alone: an empty parameter
                } else {
                    put('"');
                    p += 2;
                }
            } else if (quoted) {
                quoted = false;
                p++;
            } else if (std::strchr(p + 1, '"') != nullptr) {
                quoted = true;
                p++;
            } else {
                put('"');
                p++;
            }
            continue;
        }
        if (*p == ',' && !quoted) {
            if (++index == kScriptParameterCount) return;
            length = 0;
            p++;
            while (*p == ' ' || *p == '\t') p++;
            start = p;
            continue;
        }
        put(*p++);
    }
}
