/*
 * Computes a scaled dialog's outer size and each child's box in client coordinates using integer
 * percent arithmetic, multiplying before dividing so that only the final value is truncated;
 * frameSize supplies the border allowance used by both.
 */
#include "frame/dialog_scaling.h"

FrameSize frameSize(const Box& window, const Box& client) {
    return FrameSize{window.width() - client.width() + 1, window.height() - client.height() + 1};
}

void scaledDialogSize(const Box& client, const FrameSize& frame, const ScaleFactors& f, int& width, int& height) {
    width = client.width() * f.horizontal / 100 + frame.width;
    height = client.height() * f.vertical / 100 + frame.height;
}

Box scaledChildBox(const Box& child, const Box& dialog, const FrameSize& frame, const ScaleFactors& f) {
    Box b;
    // Example with horizontal 150: child.left 120, dialog.left 100, frame.width 7 gives (120 - 100
    // - 3) * 150 / 100 = 25; half the frame width is taken off as the left border.
    b.left = (child.left - dialog.left - frame.width / 2) * f.horizontal / 100;
    b.top = (child.top - dialog.top - frame.height) * f.vertical / 100;
    b.right = b.left + (child.width() + 1) * f.horizontal / 100;
    b.bottom = b.top + (child.height() + 1) * f.vertical / 100;
    return b;
}
