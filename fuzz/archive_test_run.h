// The run that the archive fuzz targets make over an archive file: read its
// comment, then extract it whole in test mode (everything decoded and
// checked, nothing written). A fatal stop ends only the step it happens in:
// the targets install jumpBackOnFatalStop as the fatal-exit hook.
#pragma once
#include <setjmp.h>

#include "common/exit_code.h"
#include "extract/archive_comment.h"
#include "extract/extract_archive.h"

namespace fuzzrun {

inline jmp_buf& fatalJump() {
    static jmp_buf jump;
    return jump;
}

inline void jumpBackOnFatalStop(int) { longjmp(fatalJump(), 1); }

inline void testArchiveAt(const char* path) {
    resetProcessState();
    if (setjmp(fatalJump()) == 0) {
        GrowArray<char> comment;
        readArchiveComment(path, comment);
    }
    if (setjmp(fatalJump()) == 0) {
        ExtractSettings settings;
        settings.commandLetter = 'T';
        settings.addArchive(path);
        extractWithSettings(settings);
    }
}

}  // namespace fuzzrun
