// The state of one extraction run and the walk over its archives.
#pragma once
#include <cstdint>

#include "extract/extract_settings.h"
#include "extract/packed_stream.h"
#include "text/wide_string.h"

class Decompressor;
struct EntryHead;

struct Extractor {
    // The file data path of the run.
    PackedStream stream;
    // Carries its window and tables from file to file (solid archives).
    Decompressor* decoder;
    // Folders and files whose creation or check was started in the run.
    int32_t processedCount;
    char archiveName[1024];
    WideChar archiveNameWide[1024];
    Password currentPassword;
    // The last file or folder was made: the sub-blocks after it apply to it.
    bool lastItemCreated;
    char destinationName[1024];
    WideChar destinationNameWide[1024];
    bool passwordCancelled;
    bool stopAtNextFile;

    Extractor();
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;
};

void extractAll(Extractor& extractor, ExtractSettings& settings);
void processArchive(Extractor& extractor, ExtractSettings& settings);
// 0 when the file is not to be extracted, else the 1-based position of the
// first matching mask; exact (may be null) tells whether that mask equals
// the name, case ignored.
int32_t matchFile(const ExtractSettings& settings, const EntryHead& head, bool* exact);
