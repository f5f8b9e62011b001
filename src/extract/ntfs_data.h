// Security descriptors and alternate data streams that follow a created
// item as "ACL" and "STM" sub-blocks. Applied on NT-family systems only;
// elsewhere they are passed over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/wide_string.h"

class ArchiveReader;
struct ExtractSettings;

void applySubBlock(ExtractSettings& settings, ArchiveReader& archive, const char* path, const WideChar* widePath);
void restoreSecurity(ArchiveReader& archive, const char* path, const WideChar* widePath);
void restoreStream(ArchiveReader& archive, const char* path, const WideChar* widePath);

// The full stream path: item path (".\" before a one-character one) and the
// stream name of the sub-block (UTF-16LE bytes starting with ':'), the part
// after the ':' neutralised like an archived path. False when the name is
// malformed or too long; out holds 1024 units.
bool buildStreamPath(const WideChar* itemPath, const uint8_t* nameBytes, size_t nameSize, WideChar* out);

// A self-relative security descriptor whose owner, group and access lists
// all lie inside the size bytes given (the system would follow the offsets
// wherever they point).
bool isDescriptorInside(const uint8_t* descriptor, size_t size);

// The system side: whether the system keeps security data and streams (an
// NT-family Windows), and applying a self-relative security descriptor.
bool ntfsDataSupported();
// Whether the file system that holds itemPath keeps named streams; where it
// does not, a stream's name would be taken as a new file's.
bool ntfsStreamsSupported(const WideChar* itemPath);
bool ntfsApplySecurity(const char* path, const WideChar* widePath, const uint8_t* descriptor, size_t size);
