// Writes an archive file: optional self-extracting module, signature, main
// block, optional comment sub-block, one block per file or folder, end block.
// The archive is built under a temporary name and renamed into place only
// when complete, so a failed run never leaves a half-written ARCHIVE behind.
// An existing ARCHIVE is replaced only when it is an archive itself (or
// empty): a file named by mistake is never overwritten.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive_encryption.h"
#include "compressor.h"
#include "file_scan.h"
#include "head_writer.h"
#include "ntfs_data_file.h"
#include "temp_output.h"
#include "tools/console/progress_line.h"

namespace zampack {

// The extractor finds the archive only when its signature starts at or
// before this file offset, so a module may not be longer.
constexpr uint64_t kMaxModuleSize = 0x7FFF0;

struct WriteSettings {
    int level = 0;             // 0 = store, 1..5 = compress
    int filter = FilterAuto;
    bool solid = false;
    std::string sfxModule;     // empty: a plain archive
    std::string iconFile;      // the author's icon put into the module; empty: the module's own
    bool peModuleOnly = false; // the module must be a PE image (also without an icon: it is signed)
    std::string messageBlock;  // translation block placed after the module; empty: none
    bool hasComment = false;
    std::string comment;       // ANSI text
    int64_t commentTime = 0;   // seconds since 1970; the comment file's time keeps output repeatable
    EncryptionSettings encryption;
    FILE* log = nullptr;       // "adding ..." lines; none when null
    ProgressLine* progress = nullptr;  // bytes of the files read so far; none when null
    NtfsData ntfsData;         // security data and streams written after their items
};

struct WriteSummary {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t bytesIn = 0;      // file contents read
    uint64_t bytesOut = 0;     // archive bytes written, module excluded
    uint64_t moduleSize = 0;
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(const WriteSettings& settings);
    ~ArchiveWriter() = default;  // the temporary file of an unfinished archive goes
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Opens the temporary file and writes the module, the signature, the main
    // block and the comment.
    bool begin(const std::string& archivePath);
    bool add(const ScanEntry& entry);
    // Writes the end block and moves the temporary file to ARCHIVE.
    bool finish();

    const std::string& error() const { return error_; }
    const WriteSummary& summary() const { return summary_; }

private:
    bool fail(const std::string& message);
    bool writeBytes(const void* data, size_t size);
    // A sealed head, encrypted when the heads are; counted in bytesOut.
    bool writeHead(const Bytes& head);
    // Marks the entry encrypted and encrypts its data in place (padded).
    bool encryptEntry(EntryFields& fields, std::vector<uint8_t>& data);
    bool copyModule();
    bool checkMessageBlock(const std::vector<uint8_t>& module);
    bool writeComment();
    // A sub-block: its data packed on its own when that is smaller.
    bool writeSubBlock(const char* name, const Bytes& subData, const uint8_t* data, size_t size,
                       uint32_t attributes, uint32_t dosTime);
    bool writeNtfsData(const std::string& archiveName, uint32_t dosTime);
    bool addFolder(const ScanEntry& entry);
    bool addFile(const ScanEntry& entry);
    bool writeStoredStream(FILE* in, const ScanEntry& entry, EntryFields& fields);
    void logAdded(const ScanEntry& entry);

    WriteSettings settings_;
    std::string archivePath_;
    TempOutput temp_;
    FILE* out_ = nullptr;  // temp_'s file while the archive is written
    std::string error_;
    WriteSummary summary_;
    std::unique_ptr<Compressor> compressor_;
    ArchiveEncryption encryption_;
    bool solidStreamOpen_ = false;  // the compressor holds state the next file may continue
};

// Whether an existing file at `path` may be replaced by a new archive: it
// is missing, empty or an archive (or an installer) itself. False with the
// reason otherwise.
bool mayReplaceArchive(const std::string& path, std::string& error);

// Local time of a moment given in seconds since 1970 and nanoseconds, as the
// archive stores it.
BrokenTime toLocalTime(int64_t seconds, uint32_t nanoseconds);

}  // namespace zampack
