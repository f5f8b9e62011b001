/*
 * Stores lines as records of a kind byte, the text and a terminating zero; consecutive normal
 * lines share one record, each line ending in "\r\n".
 */
#include "frame/log_backlog.h"

void LogBacklog::add(bool isError, const char* text) {
    const size_t length = std::strlen(text);
    if (isError) {
        const char kind = kError;
        records_.append(&kind, 1);
        records_.append(text, length + 1);
        lastIsNormal_ = false;
        return;
    }
    if (lastIsNormal_) {
        records_.setSize(records_.size() - 1);  // the line continues the normal piece
    } else {
        const char kind = kNormal;
        records_.append(&kind, 1);
    }
    records_.append(text, length);
    // Three bytes: the line break and the zero that the next normal line overwrites.
    records_.append("\r\n", 3);
    lastIsNormal_ = true;
}

void LogBacklog::clear() {
    records_.setSize(0);
    lastIsNormal_ = false;
}
