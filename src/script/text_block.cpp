/*
 * Collects the text block after a command line by reading raw script lines one by one into a heap
 * text. It tracks whether the text ends with an added line break.
 */
#include "script/text_block.h"

#include <cstring>

#include "script/script_line.h"

int readTextBlock(const char* position, HeapText& out) {
    setHeapText(out, "", 0);
    ScriptLine line;
    int lines = 0;
    bool lastHadBreak = false;  // out ends with the "\r\n" added after a line
    for (const char* next; (next = readScriptLine(position, false, line)) != nullptr; position = next) {
        lines++;
        if (out.length == 0 && line.text[0] == '{') continue;
        if (line.text[0] == '}') break;
        size_t lineLength = std::strlen(line.text);
        // The pending "\r\n" is left out of the limit check, so a last line fits when its own text
        // stays within 65531.
        size_t collected = out.length - (lastHadBreak ? 2 : 0);
        if (collected + lineLength > kTextBlockLimit) {
            lines--;  // the line that did not fit is not the block's
            break;
        }
        appendHeapText(out, line.text, lineLength);
        lastHadBreak = !line.cut;
        if (line.cut) continue;
        while (out.length > 0 && out.text[out.length - 1] == ' ') out.length--;
        out.text[out.length] = 0;
        appendHeapText(out, "\r\n", 2);
    }
    return lines;
}
