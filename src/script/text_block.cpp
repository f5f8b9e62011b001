#include "script/text_block.h"

#include <cstring>

#include "script/script_line.h"

void readTextBlock(const char* position, HeapText& out) {
    setHeapText(out, "", 0);
    ScriptLine line;
    bool lastHadBreak = false;  // out ends with the "\r\n" added after a line
    for (const char* next; (next = readScriptLine(position, false, line)) != nullptr; position = next) {
        if (out.length == 0 && line.text[0] == '{') continue;
        if (line.text[0] == '}') break;
        size_t lineLength = std::strlen(line.text);
        size_t collected = out.length - (lastHadBreak ? 2 : 0);
        if (collected + lineLength > kTextBlockLimit) break;
        appendHeapText(out, line.text, lineLength);
        lastHadBreak = !line.cut;
        if (line.cut) continue;
        while (out.length > 0 && out.text[out.length - 1] == ' ') out.length--;
        out.text[out.length] = 0;
        appendHeapText(out, "\r\n", 2);
    }
}
