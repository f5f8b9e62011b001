// Size factors of a translated dialog and the geometry they give. The block
// may translate a dialog's empty text as "H*V": the dialog and its controls
// become H percent as wide and V percent as high. Pure arithmetic on
// rectangles, so that the rules can be checked apart from the windows.
#pragma once

struct ScaleFactors {
    int horizontal;
    int vertical;
    bool scaled() const { return horizontal != 100 || vertical != 100; }
};

// Smallest and largest factor taken; a text with a factor outside them (or
// without a '*') leaves the dialog as it is.
const int kMinScaleFactor = 10;
const int kMaxScaleFactor = 1000;

// The factors of a translated empty text: the decimal number before the
// '*' and the one after it; 100 and 100 without a '*'.
ScaleFactors parseScaleFactors(const char* text);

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
