// The process-wide table of translated messages: the translation block found
// in the module's own file (between the program and the attached archive),
// decoded once at start-up and kept until the process ends. Every string-table
// text and every dialog title and control text is looked up in it by the key
// of its English text; without a block every text stays English.
#pragma once
#include <cstddef>

#include "archive/message_block.h"

struct MessageTable {
    char* text;     // decoded block, nullptr when there is none
    size_t length;  // bytes of text
    bool rightToLeft;
};

extern MessageTable gMessageTable;

// Finds and decodes the block of a module file. A name without a path
// separator is taken from the module's own folder. A missing file, no block,
// a block behind the archive signature or outside the searched area leave
// the table empty.
void loadMessageTable(const char* fileName);
// Frees the block (tests run many loads in one process).
void resetMessageTable();

// out (outSize bytes, may be text itself) receives the translation of text,
// or a copy of text when there is none; true when a translation was found.
// A string-table translation whose printf conversions differ from the
// English ones is not used: the texts serve as formats.
bool translateText(const char* text, char* out, size_t outSize, const char* context, MessageKind kind);

// True when the block translates "LTR" (dialog text of the context "LTR")
// as exactly "RTL".
bool translationSaysRightToLeft();
