/*
 * Walks the script text one line at a time. readScriptLine copies a line into fixed buffers,
 * splits it at the first '=' when asked to, and returns where the next line starts, so a caller
 * loops until it gets nullptr. expandScriptValue expands environment references in a value in
 * place.
 */
#include "script/script_line.h"

#include <cstring>

#include "platform/environment.h"

const char* readScriptLine(const char* position, bool wantValue, ScriptLine& line) {
    // Every field is reset first, so a nullptr return leaves an empty line.
    line.text[0] = line.key[0] = line.value[0] = 0;
    line.hasEquals = false;
    line.cut = false;
    if (position == nullptr || *position == 0) return nullptr;

    const char* p = position;
    size_t length = 0;
    while (*p != 0 && *p != '\r' && *p != '\n') {
        // A 5000-character line gives 4095 characters here, and the next call starts at character
        // 4096.
        if (length == kScriptTextSize - 1) {
            line.cut = true;  // the rest is the next line
            break;
        }
        line.text[length++] = *p++;
    }
    line.text[length] = 0;
    if (!line.cut) {
        if (*p == '\n') {
            p++;
        } else if (*p == '\r') {
            // The CR takes the character after it along, unless the text ends.
            p++;
            // "a\r\nb" steps over the CR LF pair; "a\rb" steps over CR and b alike, so b is lost.
            if (*p != 0) p++;
        }
    }

    const char* equals = wantValue ? std::strchr(line.text, '=') : nullptr;
    if (equals == nullptr) {
        std::memcpy(line.key, line.text, length + 1);
    } else {
        size_t keyLength = static_cast<size_t>(equals - line.text);
        std::memcpy(line.key, line.text, keyLength);
        line.key[keyLength] = 0;
        // length - keyLength counts the value's characters plus one, which copies its zero and
        // leaves out the '='.
        std::memcpy(line.value, equals + 1, length - keyLength);  // with the zero
        line.hasEquals = true;
    }
    return p;
}

void expandScriptValue(char* value) {
    char expanded[kScriptTextSize];
    platformExpandEnvironment(value, expanded, sizeof expanded);
    // expanded is ended with a zero within its 4096 bytes, so the copy fits value's buffer of the
    // same size.
    std::memcpy(value, expanded, std::strlen(expanded) + 1);
}
