// One line of the setup script. A line ends at a LF, or at a CR together
// with the one character after it (normally the LF of a CR LF pair) unless
// the CR ends the text. A line holds at most 4095 characters: a longer one
// is cut after its 4095th character and the rest is read as a further line.
// With a value wanted, the first '=' splits the line into key and value
// (later '=' belong to the value); nothing is trimmed, so blanks around the
// '=' stay part of key and value. The value is raw here: the runner expands
// environment references itself (expandScriptValue).
#pragma once
#include <cstddef>

const size_t kScriptTextSize = 4096;  // key, value, line and parameter buffers

struct ScriptLine {
    char text[kScriptTextSize];   // the whole line
    char key[kScriptTextSize];    // before the first '=' (the whole line without one)
    char value[kScriptTextSize];  // after the first '='
    bool hasEquals;               // wantValue was set and the line holds '='
    bool cut;                     // the line was cut after 4095 characters
};

// Reads the line that starts at position into line; returns where the next
// line starts, or nullptr when there is no further line (position nullptr
// or at the end of the text).
const char* readScriptLine(const char* position, bool wantValue, ScriptLine& line);

// The system's environment expansion of value in place (%sfxname%,
// %sfxcmd%, %TEMP%, ...), cut to 4095 characters.
void expandScriptValue(char* value);
