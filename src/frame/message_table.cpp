/*
 * Finds the translation block inside a module file, decodes it into a heap buffer held by
 * gMessageTable, and answers text lookups by key. The file is read through a ChunkSource adapter
 * over DiskFile, so the marker search only sees offsets and byte counts. Until loadMessageTable
 * finds a block, and after resetMessageTable, translateText only copies the English text. A later
 * load that reads a block frees and replaces the earlier one.
 */
#include "frame/message_table.h"

#include <cstdlib>
#include <cstring>

#include "common/exit_code.h"
#include "files/disk_file.h"
#include "platform/environment.h"

MessageTable gMessageTable;  // zero: no block

namespace {

class FileChunks final : public ChunkSource {
public:
    explicit FileChunks(DiskFile& file) : file_(file) {}
    // Each read seeks first, so the marker search may ask for offsets in any order.
    int64_t readAt(int64_t position, uint8_t* data, size_t size) override {
        file_.seek(position, kSeekSet);
        return file_.read(data, size);
    }

private:
    DiskFile& file_;
};

bool hasSeparator(const char* name) { return std::strchr(name, '\\') != nullptr || std::strchr(name, '/') != nullptr; }

// The module's folder (with its trailing separator) and the name.
bool nameInModuleFolder(const char* fileName, char* out, size_t outSize) {
    if (!platformModuleFileName(out, outSize)) return false;
    size_t folder = 0;
    // Remembers the position just after the last separator: for "C:\dir\sfx.exe" the name is
    // written over "sfx.exe".
    for (size_t i = 0; out[i] != 0; i++)
        if (out[i] == '\\' || out[i] == '/') folder = i + 1;
    size_t nameLength = std::strlen(fileName);
    // Fails rather than cut the name, which would make it name another file.
    if (folder + nameLength + 1 > outSize) return false;
    std::memcpy(out + folder, fileName, nameLength + 1);
    return true;
}

}  // namespace

void loadMessageTable(const char* fileName) {
    char fullName[1024];
    if (!hasSeparator(fileName)) {
        if (!nameInModuleFolder(fileName, fullName, sizeof fullName)) return;
        fileName = fullName;
    }
    DiskFile file;
    file.reportErrors = false;  // an unreadable block is no block
    if (!file.open(fileName, nullptr)) return;
    FileChunks chunks(file);
    int64_t start = findMessageMarker(chunks);
    if (start >= 0) {
        // The table keeps this buffer, not a copy, so only a block that read at least one byte is
        // kept.
        char* block = static_cast<char*>(std::malloc(kMessageBlockLimit + 1024));
        if (block == nullptr) outOfMemory();
        file.seek(start, kSeekSet);
        int count = file.read(block, kMessageBlockLimit);
        if (count > 0) {
            std::free(gMessageTable.text);
            gMessageTable.length = decodeMessageBlock(block, size_t(count));
            gMessageTable.text = block;
        } else {
            std::free(block);
        }
    }
    file.close();
}

void resetMessageTable() {
    std::free(gMessageTable.text);
    gMessageTable.text = nullptr;
    gMessageTable.length = 0;
    gMessageTable.rightToLeft = false;
}

bool translateText(const char* text, char* out, size_t outSize, const char* context, MessageKind kind) {
    if (outSize == 0) return false;
    if (gMessageTable.text != nullptr) {
        char key[9];
        messageKey(kind, context, text, key);
        char found[kMessageTextLimit + 1];
        if (findMessage(gMessageTable.text, gMessageTable.length, key, found, sizeof found) &&
            (kind != MessageKind::String || sameConversions(text, found))) {
            size_t n = std::strlen(found);
            // Cuts to fit with its zero: with outSize 4, "Abbrechen" becomes "Abb".
            if (n >= outSize) n = outSize - 1;
            std::memcpy(out, found, n);
            out[n] = 0;
            return true;
        }
    }
    // When out is text itself, the English text is already in place; memmove allows other
    // overlaps.
    if (out != text) {
        size_t n = std::strlen(text);
        if (n >= outSize) n = outSize - 1;
        std::memmove(out, text, n);
        out[n] = 0;
    }
    return false;
}

bool translationSaysRightToLeft() {
    char direction[8];
    return translateText("LTR", direction, sizeof direction, "LTR", MessageKind::Dialog) &&
           std::strcmp(direction, "RTL") == 0;
}
