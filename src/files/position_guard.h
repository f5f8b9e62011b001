// Restores a file position when released, unless the file was closed (and
// perhaps reopened on another volume) in between.
#pragma once
#include <cstdint>

#include "files/disk_file.h"

class PositionGuard {
public:
    explicit PositionGuard(DiskFile& file);
    ~PositionGuard();
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

private:
    DiskFile* file_;
    int64_t position_;
    uint32_t closeCount_;
};
