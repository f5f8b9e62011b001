/*
 * Grows, replaces and frees a HeapText with realloc and free, keeping the text zero-terminated
 * after every change and stopping through outOfMemory when an allocation fails.
 */
#include "script/heap_text.h"

#include <cstdlib>
#include <cstring>

#include "common/exit_code.h"

void appendHeapText(HeapText& t, const char* s, size_t n) {
    // realloc of nullptr allocates, so the first append makes the text; the extra byte holds the
    // zero.
    char* grown = static_cast<char*>(std::realloc(t.text, t.length + n + 1));
    if (grown == nullptr) outOfMemory();
    if (n > 0) std::memcpy(grown + t.length, s, n);
    t.text = grown;
    t.length += n;
    t.text[t.length] = 0;
}

void setHeapText(HeapText& t, const char* s, size_t n) {
    freeHeapText(t);
    appendHeapText(t, s, n);
}

void freeHeapText(HeapText& t) {
    std::free(t.text);
    t.text = nullptr;
    t.length = 0;
}
