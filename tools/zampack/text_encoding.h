// UTF-8 checks and the conversion of comment text to Windows-1252, the ANSI
// form in which the archive carries a comment.
#pragma once
#include <string>

namespace zampack {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(const std::string& text);

// Converts UTF-8 text to Windows-1252. A leading byte order mark is dropped.
// Characters that Windows-1252 lacks become '?'; their number goes to
// *replaced. Text that is not valid UTF-8 is taken as ANSI already and copied
// unchanged.
std::string utf8ToWindows1252(const std::string& text, size_t* replaced);

// Windows-1252 text as UTF-8 (for printing text in the archive's form).
std::string windows1252ToUtf8(const std::string& text);

}  // namespace zampack
