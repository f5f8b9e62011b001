// Shared pieces of the POSIX layer: errno to system error numbers, and the
// names handed to the system calls (UTF-8, '\' turned into '/').
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wide_char.h"

namespace posix {

// Sets the last error from errno (ENOENT becomes "path not found" when the
// parent folder of path is missing; path may be nullptr).
void setErrorFromErrno(int err, const char* utf8Path);
// The name as the system wants it; false (and kErrorFilenameTooLong) when it
// does not fit. Uses the wide name when it is not empty.
bool systemName(const char* name, const WideChar* wideName, char* out, size_t size);
// UTF-16 -> UTF-8 (unpaired surrogates become U+FFFD); false when too long.
bool wideToUtf8(const WideChar* src, char* out, size_t size);
// UTF-8 -> UTF-16, invalid bytes become U+FFFD; always terminated.
void utf8ToWideLoose(const char* src, WideChar* out, size_t units);

}  // namespace posix
