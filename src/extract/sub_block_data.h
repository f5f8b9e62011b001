// The data of the sub-block that the reader has just read (comments,
// security data, streams), unpacked into memory or into a file.
#pragma once
#include <cstdint>

#include "archive/archive_reader.h"
#include "common/grow_array.h"

// Largest sub-block data that is unpacked into memory (comments, security
// data): a head may claim any size, memory is not handed out on its word.
const uint32_t kMaxSubDataInMemory = 16u << 20;

// Unpacks into data (destination null) or into destination; false when the
// head is damaged, the method unknown, the password missing or the data
// fails its CRC.
bool readSubData(ArchiveReader& archive, GrowArray<uint8_t>* data, DiskFile* destination);
