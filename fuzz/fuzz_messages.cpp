// A module file of hostile bytes as the translation block's source: the
// search, the decoding and every lookup stay inside their buffers, and every
// translation is a terminated text of at most 255 characters (or the English
// text) whatever the block holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/message_block.h"
#include "common/process_state.h"
#include "frame/message_table.h"
#include "memory_file.h"

namespace {

const char* const kDialogs[] = {"STARTDLG", "GETPASSWORD1", "ASKNEXTVOL", "REPLACEFILEDLG", "RENAMEDLG"};
const char* const kTexts[] = {"Close", "Extracting %s", "", "Install", "LTR"};

void check(const char* english, const char* context, MessageKind kind) {
    char out[256];
    std::memset(out, 0x55, sizeof out);
    bool found = translateText(english, out, sizeof out, context, kind);
    size_t n = strnlen(out, sizeof out);
    if (n == sizeof out) std::abort();  // not terminated
    if (!found && std::strcmp(out, english) != 0) std::abort();
    if (kind == MessageKind::String && found && !sameConversions(english, out)) std::abort();
    parseScaleFactors(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = memoryFileWith(data, size);
    if (path == nullptr) return 0;
    resetProcessState();
    resetMessageTable();
    loadMessageTable(path);
    if (gMessageTable.text != nullptr) {
        if (gMessageTable.length > kMessageBlockLimit || gMessageTable.text[gMessageTable.length] != 0) std::abort();
        // Keys found by chance are rare: look up every line's own first
        // eight bytes too, so that the found path is taken.
        const char* block = gMessageTable.text;
        for (size_t at = 0; at + 8 <= gMessageTable.length; at++) {
            if (at != 0 && block[at - 1] != kMessageEntrySeparator) continue;
            char key[9];
            std::memcpy(key, block + at, 8);
            key[8] = 0;
            char out[256];
            if (findMessage(block, gMessageTable.length, key, out, sizeof out) && strnlen(out, 256) > 255)
                std::abort();
            char small[3];
            findMessage(block, gMessageTable.length, key, small, sizeof small);
        }
    }
    for (const char* text : kTexts) {
        check(text, nullptr, MessageKind::String);
        for (const char* dialog : kDialogs) check(text, dialog, MessageKind::Dialog);
    }
    translationSaysRightToLeft();
    resetMessageTable();
    return 0;
}
