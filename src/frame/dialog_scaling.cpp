#include "frame/dialog_scaling.h"

namespace {

// Leading blanks, then decimal digits; stops growing once past any factor
// that could be taken, so long digit runs cannot overflow.
int readNumber(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value <= kMaxScaleFactor) value = value * 10 + (*p - '0');
    return value;
}

bool inRange(int factor) { return factor >= kMinScaleFactor && factor <= kMaxScaleFactor; }

}  // namespace

ScaleFactors parseScaleFactors(const char* text) {
    ScaleFactors none = {100, 100};
    const char* star = nullptr;
    for (const char* p = text; *p != 0; p++)
        if (*p == '*') {
            star = p;
            break;
        }
    if (star == nullptr) return none;
    ScaleFactors f = {readNumber(text), readNumber(star + 1)};
    if (!inRange(f.horizontal) || !inRange(f.vertical)) return none;
    return f;
}

FrameSize frameSize(const Box& window, const Box& client) {
    return FrameSize{window.width() - client.width() + 1, window.height() - client.height() + 1};
}

void scaledDialogSize(const Box& client, const FrameSize& frame, const ScaleFactors& f, int& width, int& height) {
    width = client.width() * f.horizontal / 100 + frame.width;
    height = client.height() * f.vertical / 100 + frame.height;
}

Box scaledChildBox(const Box& child, const Box& dialog, const FrameSize& frame, const ScaleFactors& f) {
    Box b;
    b.left = (child.left - dialog.left - frame.width / 2) * f.horizontal / 100;
    b.top = (child.top - dialog.top - frame.height) * f.vertical / 100;
    b.right = b.left + (child.width() + 1) * f.horizontal / 100;
    b.bottom = b.top + (child.height() + 1) * f.vertical / 100;
    return b;
}
