// zamx -l: lists the entries of an archive without extracting anything.
// Each file and folder gets its name, size, packed size, ratio, time of
// modification, attributes, method and level, CRC-32 and flags (solid,
// encrypted, split); text for people or JSON lines for scripts. Encrypted
// heads ask for the password through the user interface, as extraction
// does. Names are shown with '/' between folders, their control characters
// escaped (JSON escapes them its own way).
#pragma once
#include <cstdio>

#include "common/password.h"
#include "platform/wide_char.h"

// Writes the listing to `out`; returns the exit code (0, or the code of the
// failure the reader reported).
int listArchive(const char* archiveName, const WideChar* wideArchiveName, Password& password, bool json, FILE* out);
