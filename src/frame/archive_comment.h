// The archive-reading side of the start dialog: the comment of the archive
// attached to the module file, which doubles as the setup script.
#pragma once

#include "platform/grow_array.h"

// Resets the exit code state, opens moduleFileName as an archive and fills
// text with its comment in the ANSI code page (zero-terminated; size() counts
// the characters without the zero). False when there is no archive or no
// comment; text is then empty.
bool readArchiveComment(const char* moduleFileName, GrowArray<char>& text);
