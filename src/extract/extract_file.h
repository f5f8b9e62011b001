// Extraction of the item whose head the archive reader has just read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/user_interface.h"
#include "text/wide_string.h"

class ArchiveReader;
class DiskFile;
struct ExtractSettings;
struct Extractor;

// True: read the next head; false: stop this archive. headSize 0 means that
// no further head could be read.
bool extractCurrentFile(Extractor& extractor, ExtractSettings& settings, ArchiveReader& archive, size_t headSize);

// Settles a clash with an existing file and, given an output file, creates
// it; without one, removes the file at path. path is a 1024-byte buffer the
// rename answer may change; widePath may be null. False with *skipped set:
// the user chose not to replace; false without: creation failed.
bool askOverwrite(DiskFile* output, NameBuffer& path, uint32_t dosTime, uint64_t unpackedSize, bool* skipped,
                  const WideChar* widePath);

// True when path existed only as the short alias of another file and that
// alias has been moved away.
bool freeShortNameAlias(const char* path, const WideChar* widePath);
