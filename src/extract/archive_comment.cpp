/*
 * Finds an archive's comment, the "CMT" sub-block after the main header, and returns it as
 * zero-terminated ANSI text. readArchiveComment opens the module file and passes the reader to
 * getComment, whose PositionGuard restores the file position on every return.
 */
#include "extract/archive_comment.h"

#include <cstring>

#include "extract/sub_block_data.h"
#include "files/position_guard.h"
#include "text/char_conv.h"

#include "archive/archive_reader.h"
#include "common/exit_code.h"
#include "crypt/crc32.h"

bool readArchiveComment(const char* moduleFileName, GrowArray<char>& text) {
    resetExitCode();
    initCrcTable();
    text.setSize(0);
    ArchiveReader archive(nullptr);
    if (!archive.openArchive(moduleFileName, nullptr)) return false;
    bool found = getComment(archive, text);
    archive.close();
    if (!found) text.setSize(0);
    return found;
}

bool getComment(ArchiveReader& archive, GrowArray<char>& text) {
    if (!archive.hasComment) return false;
    PositionGuard guard(archive.file());
    if (archive.mainHead.headFlags & MainInlineComment) {
        // The old embedded comment is not shown.
        archive.seek(int64_t(archive.sfxSize) + 20, kSeekSet);
        archive.readBlock();
        return false;
    }
    archive.seek(int64_t(archive.sfxSize) + int64_t(kSignatureSize) + archive.mainHead.headSize, kSeekSet);
    if (archive.searchSubBlock("CMT") == 0) return false;
    // Bit 0 of the sub-block attributes marks UTF-16 text; an odd trailing byte is dropped, since
    // units is size / 2.
    const bool utf16 = (archive.subHead.attributes & 1) != 0;
    GrowArray<uint8_t> raw;
    if (!readSubData(archive, &raw, nullptr)) return false;
    if (utf16) {
        size_t units = raw.size() / 2;
        GrowArray<WideChar> wide;
        wide.setSize(units + 1);
        utf16BytesToWide(raw.data(), wide.data(), units);
        wide[units] = 0;
        // Four bytes per unit leave room for any code page; a failed conversion sets a zero first
        // byte, so strlen then makes the text empty.
        text.setSize(4 * units + 1);
        if (!wideToAnsi(wide.data(), text.data(), text.size())) text[0] = 0;
        text.setSize(std::strlen(text.data()));
    } else {
        text.setSize(0);
        text.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    // Keep a terminating zero behind the text for callers that want a string.
    text.grow(1);
    text[text.size() - 1] = 0;
    // The zero stays just past size(), so data() reads as a string while size() excludes it.
    text.setSize(text.size() - 1);
    return !text.empty();
}
