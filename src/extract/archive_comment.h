// The archive comment, which doubles as the setup script of an installer.
#pragma once

#include "archive/archive_reader.h"
#include "common/grow_array.h"

// The comment of an open archive in the ANSI code page; false when there is
// none. The reader's position is kept.
bool getComment(ArchiveReader& archive, GrowArray<char>& text);

// Resets the exit code state, opens moduleFileName as an archive and fills
// text with its comment in the ANSI code page (zero-terminated; size() counts
// the characters without the zero). False when there is no archive or no
// comment; text is then empty.
bool readArchiveComment(const char* moduleFileName, GrowArray<char>& text);
