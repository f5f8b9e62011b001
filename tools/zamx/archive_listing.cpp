/*
 * Lists one archive volume without extracting. The reader walks the volume head by head; each file
 * head is copied into an EntryView, and that view feeds either a fixed-width text row or one JSON
 * object per line. Files and folders, sizes and packed sizes are totalled for a closing text line.
 * Reading stops at the end block, which tells whether another volume follows.
 */
#include "archive_listing.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "archive/archive_reader.h"
#include "common/exit_code.h"
#include "common/messages.h"
#include "common/process_state.h"
#include "common/user_interface.h"
#include "console_ui.h"
#include "text/char_conv.h"
#include "tools/console/printable_text.h"

namespace {

// A flat copy of one head, so both printers read the same converted values.
struct EntryView {
    std::string name;  // UTF-8 with '/', not yet escaped
    bool folder;
    uint64_t size, packed;
    std::string modified;  // "YYYY-MM-DD HH:MM:SS", "" when not set
    std::string attributes;
    bool stored;
    int level;  // 0 stored, 1..5
    int version;
    uint32_t crc;
    bool solid, encrypted, splitBefore, splitAfter;
};

std::string timeText(const BrokenTime& t) {
    // Year 0 stands for an entry without a time; the printers show "-" or null for it.
    if (t.year == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(t.year), int(t.month), int(t.day),
                  int(t.hour), int(t.minute), int(t.second));
    return text;
}

// D directory, R read-only, H hidden, S system, A archive; '.' when clear.
std::string attributeText(uint32_t attributes, bool folder) {
    std::string text = ".....";
    // The folder test from the head sets D even when bit 0x10 is clear.
    if (folder || (attributes & 0x10)) text[0] = 'D';
    if (attributes & 0x01) text[1] = 'R';
    if (attributes & 0x02) text[2] = 'H';
    if (attributes & 0x04) text[3] = 'S';
    if (attributes & 0x20) text[4] = 'A';
    return text;
}

EntryView viewOf(EntryHead& head) {
    EntryView v;
    // The wide name is used only when the flag is set and the name is not empty. Otherwise the OEM
    // name goes through ANSI to UTF-8.
    if ((head.headFlags & WideNameFlag) && head.wideName[0] != 0) {
        v.name = withSlashes(wideToUtf8(head.wideName));
    } else {
        char ansi[1024];
        oemToAnsi(head.name, ansi, sizeof ansi);
        v.name = withSlashes(ansiToUtf8(ansi));
    }
    v.folder = isDirectory(head);
    convertAttributes(head);
    v.size = head.fullUnpSize;
    v.packed = head.fullPackSize;
    v.modified = timeText(head.mtime);
    v.attributes = attributeText(head.attributes, v.folder);
    v.stored = head.method == kMethodStored;
    // Methods from kMethodStored to kMethodBest give levels 0 to 5; any other method gives -1,
    // which methodText shows as unknown.
    v.level = head.method >= kMethodStored && head.method <= kMethodBest ? head.method - kMethodStored : -1;
    v.version = head.unpVersion;
    v.crc = head.dataCrc;
    v.solid = (head.headFlags & SolidEntry) != 0;
    v.encrypted = (head.headFlags & EntryEncrypted) != 0;
    v.splitBefore = (head.headFlags & SplitBefore) != 0;
    v.splitAfter = (head.headFlags & SplitAfter) != 0;
    return v;
}

std::string ratioText(const EntryView& v) {
    if (v.folder || v.size == 0) return "-";
    // Rounded to the nearest percent: packed 2 and size 3 give (200 + 1) / 3 = 67, so "67%".
    return std::to_string((v.packed * 100 + v.size / 2) / v.size) + "%";
}

std::string methodText(const EntryView& v) {
    if (v.folder) return "-";
    if (v.level < 0) return "?" + std::to_string(v.version);
    // Stored entries show "m0" without a version; packed ones show level and version, for example
    // "m3/29".
    return "m" + std::to_string(v.level) + (v.stored ? "" : "/" + std::to_string(v.version));
}

std::string flagText(const EntryView& v) {
    std::string flags;
    if (v.solid) flags += 's';
    if (v.encrypted) flags += 'e';
    if (v.splitBefore) flags += '<';
    if (v.splitAfter) flags += '>';
    return flags.empty() ? "-" : flags;
}

void printText(FILE* out, const EntryView& v) {
    std::fprintf(out, "%12" PRIu64 " %12" PRIu64 " %5s  %-19s  %s  %-5s  %08" PRIx32 "  %-4s  %s%s\n", v.size,
                 v.packed, ratioText(v).c_str(), v.modified.empty() ? "-" : v.modified.c_str(), v.attributes.c_str(),
                 methodText(v).c_str(), v.crc, flagText(v).c_str(), printableText(v.name).c_str(),
                 v.folder ? "/" : "");
}

const char* boolText(bool b) { return b ? "true" : "false"; }

void printJson(FILE* out, const EntryView& v) {
    std::string modified = v.modified;
    // Index 10 is the space between date and time, so the value gets the "YYYY-MM-DDTHH:MM:SS"
    // form.
    if (!modified.empty()) modified[10] = 'T';
    std::fprintf(out,
                 "{\"name\":%s,\"type\":\"%s\",\"size\":%" PRIu64 ",\"packed\":%" PRIu64
                 ",\"ratio\":%s,\"modified\":%s,\"attributes\":\"%s\",\"method\":\"%s\",\"level\":%d,"
                 "\"version\":%d,\"crc32\":\"%08" PRIx32 "\",\"solid\":%s,\"encrypted\":%s,"
                 "\"split_before\":%s,\"split_after\":%s}\n",
                 jsonString(v.name).c_str(), v.folder ? "folder" : "file", v.size, v.packed,
                 v.folder || v.size == 0 ? "null" : std::to_string((v.packed * 100 + v.size / 2) / v.size).c_str(),
                 modified.empty() ? "null" : jsonString(modified).c_str(), v.attributes.c_str(),
                 v.folder ? "none" : v.stored ? "stored" : v.level < 0 ? "unknown" : "packed", v.level < 0 ? -1 : v.level,
                 v.version, v.crc, boolText(v.solid), boolText(v.encrypted), boolText(v.splitBefore),
                 boolText(v.splitAfter));
}

}  // namespace

int listArchive(const char* archiveName, const WideChar* wideArchiveName, Password& password, bool json, FILE* out) {
    ArchiveReader archive(&password);
    // An open failure returns ExitOpen at once. A file that opens but is not an archive is
    // reported and ends with ExitWarning.
    if (!archive.openVolume(archiveName, wideArchiveName)) return ExitOpen;
    if (!archive.isArchive(true)) {
        if (archive.isOpen()) reportError(loadText(MsgUnknownFormat));
        setExitCode(ExitWarning);
        return gProcess.exit.exitCode;
    }
    if (!json) {
        std::fprintf(out, "Archive %s%s%s%s\n", terminalText(archiveName).c_str(),
                     archive.sfxSize != 0 ? " (installer)" : "", archive.isSolid ? ", solid" : "",
                     archive.headsEncrypted ? ", encrypted heads" : "");
        std::fprintf(out, "%12s %12s %5s  %-19s  %s  %-5s  %-8s  %-4s  %s\n", "Size", "Packed", "Ratio", "Modified",
                     "Attr.", "Meth.", "CRC-32", "Flag", "Name");
    }
    uint64_t files = 0, folders = 0, size = 0, packed = 0;
    bool continues = false;
    for (;;) {
        // A return of 0 from readBlock means no further head could be read, and the listing ends
        // without the end-block check.
        if (archive.readBlock() == 0) break;
        if (archive.curHeadType == EndBlock) {
            // Only this volume is listed; the flag only adds the note that the set continues.
            continues = (archive.endHead.headFlags & EndNextVolume) != 0;
            break;
        }
        if (archive.curHeadType == FileBlock) {
            const EntryView v = viewOf(archive.fileHead);
            (v.folder ? folders : files)++;
            size += v.size;
            packed += v.packed;
            if (json)
                printJson(out, v);
            else
                printText(out, v);
        }
        // Every block, not only file blocks, is skipped to the next head.
        archive.seekToNext();
    }
    if (!json) {
        std::fprintf(out, "%12" PRIu64 " %12" PRIu64 " %5s  %" PRIu64 " file%s, %" PRIu64 " folder%s%s\n", size,
                     packed, size == 0 ? "-" : (std::to_string((packed * 100 + size / 2) / size) + "%").c_str(),
                     files, files == 1 ? "" : "s", folders, folders == 1 ? "" : "s",
                     continues ? "; continues in the next volume" : "");
    }
    std::fflush(out);
    return gProcess.exit.exitCode;
}
