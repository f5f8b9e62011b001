// Lines of the information window that are not in the window yet, in the
// order they were logged. Consecutive normal lines are kept as one piece,
// each line followed by "\r\n", so that the window takes them in one
// insertion; an error line is a piece of its own without its line break,
// which the window writes after it in the plain style. Taking the pieces
// empties the backlog.
#pragma once
#include <cstddef>
#include <cstring>

#include "common/grow_array.h"

class LogBacklog {
public:
    void add(bool isError, const char* text);
    // Bytes held, for bounding what waits while the window is hidden.
    size_t bytes() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    void clear();

    // Calls show(isError, text) for every piece in order, then empties the
    // backlog; show must not add lines.
    template <typename Show>
    void take(Show show) {
        const char* record = records_.data();
        const char* end = record + records_.size();
        while (record < end) {
            const char* text = record + 1;
            show(record[0] == kError, text);
            record = text + std::strlen(text) + 1;
        }
        clear();
    }

private:
    // Records: a kind byte, the text, a terminating zero.
    static const char kNormal = 'N';
    static const char kError = 'E';
    GrowArray<char> records_;
    bool lastIsNormal_ = false;
};
