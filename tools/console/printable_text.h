// Text from outside (names and comments stored in an archive, names found on
// disk, messages that carry them) made safe to print on a terminal: control
// characters cannot move the cursor, clear the screen, ring the bell or
// overwrite what was printed before. The file keeps its name; only what is
// shown changes.
#pragma once
#include <string>

// UTF-8 text with every control character written as an escape: the C0
// controls and DEL as \xNN (so ESC is "\x1b"), the C1 controls U+0080 to
// U+009F and the bidirectional overrides and isolates (U+202A-U+202E,
// U+2066-U+2069) as \uNNNN, and each byte that is not part of valid UTF-8
// as \xNN. Everything else, backslashes included, stays as it is.
std::string printableText(const std::string& utf8);

// A JSON string literal, quotes included: ", \ and every control character
// escaped; bytes that are not valid UTF-8 become U+FFFD.
std::string jsonString(const std::string& utf8);
