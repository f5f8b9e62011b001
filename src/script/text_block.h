// The text block that follows a Text line without '=' or a License line:
// the lines after the command line, read without key and value. Leading
// lines that start with '{' are skipped while nothing is collected yet; a
// line that starts with '}' ends the block (and is not taken), so does the
// end of the text and a line that would take the block past 65531
// characters. Each line loses its trailing blanks and gets "\r\n", except a
// line cut at 4095 characters, which its remainder continues directly.
// The runner does not skip the block's lines: it reads each of them as a
// possible command afterwards.
#pragma once
#include "script/heap_text.h"

const size_t kTextBlockLimit = 65531;

// position: where the line after the command line starts. out is replaced.
// Returns the number of script lines the block spans: its own, the skipped
// '{' lines and the '}' line that ends it.
int readTextBlock(const char* position, HeapText& out);
