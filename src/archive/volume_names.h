// How the name of the next volume of a multi-volume archive follows from the
// name of the current one. Two schemes: numbered parts (x.part1.exe,
// x.part2.zam, ...; main flag MainNewNumbering) and extensions (x.exe, x.z00,
// x.z01, ...). The module applies them to its own full file name, zampack to
// the archive name it was given; both must arrive at the same names, so every
// step here is exact, quirks included (a name without digits has its first
// character increased in the numbered scheme, x.z99 is followed by x.{00).
#pragma once
#include <cstddef>

#include "text/wide_string.h"

// Rewrites the zero-terminated narrow name in `name` (a buffer of `size`
// bytes) into the name of the next volume. extensionScheme chooses the
// extension scheme, else the numbered-part scheme. False, with `name` left
// as it was, when the next name would not fit the buffer or a character
// would run past 0xFF: there is no next volume name then.
bool nextVolumeName(char* name, size_t size, bool extensionScheme);

// The last digit of the volume number inside a narrow name; the name's first
// character when it holds no digit.
const char* volumeNumberPart(const char* name);
char* volumeNumberPart(char* name);

// The wide name of the next volume: the current wide name with the tail that
// holds the volume number replaced by the new narrow name's tail, converted.
// oldNarrow and oldWide name the current volume, newNarrow the next one (from
// nextVolumeName); the result goes to newWide (1024 units). When the current
// wide name has no units before the tail, or fewer than the narrow name has,
// the names do not line up and the whole new narrow name is converted. False
// when the conversion fails; newWide is then empty.
bool nextWideVolumeName(const char* oldNarrow, const WideChar* oldWide, const char* newNarrow, WideChar* newWide);
