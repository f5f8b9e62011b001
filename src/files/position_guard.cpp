#include "files/position_guard.h"

PositionGuard::PositionGuard(DiskFile& file)
    : file_(&file), position_(file.tell()), closeCount_(file.closeCount) {}

PositionGuard::~PositionGuard() {
    // A close since then (a volume switch reopens the same object on another
    // file) makes the noted position meaningless.
    if (file_->closeCount == closeCount_ && position_ >= 0) file_->seek(position_, kSeekSet);
}
