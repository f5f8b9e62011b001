// One extraction run over an archive.
#pragma once

#include "extract/extract_settings.h"

// The module's run: extracts every file of the archive attached to
// moduleFileName into the current folder, restoring security data and the
// three file times. The outcome is in the exit code state.
void extractArchive(const char* moduleFileName);

// A run with caller-made settings (zamx, tests). Resets the exit code state
// and the CRC table like extractArchive.
void extractWithSettings(ExtractSettings& settings);
