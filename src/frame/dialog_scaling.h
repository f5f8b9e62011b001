// The geometry that size factors (parseScaleFactors) give a translated
// dialog: the dialog and its controls become H percent as wide and V percent
// as high. Pure arithmetic on rectangles, so that the rules can be checked
// apart from the windows.
#pragma once

#include "archive/message_block.h"

struct Box {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Extra room of a dialog's frame: window size less client size, plus one.
struct FrameSize {
    int width, height;
};
FrameSize frameSize(const Box& window, const Box& client);

// New outer size of the dialog: client size scaled, plus the frame.
void scaledDialogSize(const Box& client, const FrameSize& frame, const ScaleFactors& f, int& width, int& height);

// New place and size of a child, in the dialog's client coordinates, from
// the child's and the dialog's screen rectangles; frame.height already less
// the system's dialog-frame height.
Box scaledChildBox(const Box& child, const Box& dialog, const FrameSize& frame, const ScaleFactors& f);
