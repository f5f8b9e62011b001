// A zero-terminated text on the heap that the setup script hands to the
// dialogs (the introduction and the license). No constructor or destructor:
// it may live in static storage, zero meaning "no text"; its owner frees it.
// A failed allocation is the out-of-memory stop.
#pragma once
#include <cstddef>

struct HeapText {
    char* text;     // nullptr when there is no text
    size_t length;  // characters before the zero
};

// Appends n bytes (the text is made when there is none yet).
void appendHeapText(HeapText& t, const char* s, size_t n);
// Makes t hold exactly s (replacing what it held).
void setHeapText(HeapText& t, const char* s, size_t n);
void freeHeapText(HeapText& t);
