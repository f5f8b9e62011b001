// Writes an archive: optional self-extracting module, signature, main block,
// optional comment sub-block, one block per file or folder, end block; or,
// with a volume size, a chain of volumes (volume_set.h) across which a file's
// packed data is split into parts. Every part has a head of its own: parts
// after the first carry SplitBefore, parts before the last SplitAfter and,
// in their dataCrc, the CRC of their own packed bytes; the last part carries
// the CRC of the whole file. A head is never cut: one that does not fit goes
// to the next volume. The comment stays whole in the first volume.
// Nothing is left behind by a failed run, and an existing file is replaced
// only when it is an archive itself (or empty).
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
#include "tools/console/progress_line.h"
#include "volume_set.h"

namespace zampack {

struct WriteSettings {
    int level = 0;             // 0 = store, 1..5 = compress
    int filter = FilterAuto;
    PpmSettings ppm;           // --ppm; the solid flag below goes with it
    bool solid = false;
    std::string sfxModule;     // empty: a plain archive
    bool hasComment = false;
    std::string comment;       // ANSI text
    int64_t commentTime = 0;   // seconds since 1970; the comment file's time keeps output repeatable
    FILE* log = nullptr;       // "adding ..." lines; none when null
    std::string iconFile;      // the author's icon put into the module; empty: the module's own
    bool peModuleOnly = false; // the module must be a PE image (also without an icon: it is signed)
    std::string firstVolumePath;  // where the first file goes when not under its name (to be signed)
    ProgressLine* progress = nullptr;  // bytes of the files read so far; none when null
    std::string messageBlock;  // translation block placed after the module; empty: none
    EncryptionSettings encryption;
    NtfsData ntfsData;         // security data and streams written after their items
    uint64_t volumeSize = 0;   // 0: one file; else the most bytes of each volume, module included
    bool numbered = false;     // volumes named x.part1.exe, x.part2.zam, ... instead of x.exe, x.z00, ...
};

struct WriteSummary {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t bytesIn = 0;      // file contents read
    uint64_t bytesOut = 0;     // archive bytes written, module excluded
    uint64_t moduleSize = 0;
    std::vector<std::string> volumes;  // the files written, in order
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(const WriteSettings& settings);
    ~ArchiveWriter() = default;  // the temporary file of an unfinished archive goes
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Opens the (first) temporary file and writes the module, the signature,
    // the main block and the comment.
    bool begin(const std::string& archivePath);
    bool add(const ScanEntry& entry);
    // Writes the end block and moves the temporary files into place.
    bool finish();

    const std::string& error() const { return error_; }
    const WriteSummary& summary() const { return summary_; }

private:
    struct PackedSource;

    bool fail(const std::string& message);
    bool readModule(Bytes& module);
    bool checkMessageBlock(const std::vector<uint8_t>& module);
    // Marks the entry encrypted and encrypts its data in place (padded).
    bool encryptEntry(EntryFields& fields, std::vector<uint8_t>& data);
    // A sub-block: its data packed on its own when that is smaller.
    bool writeSubBlock(const char* name, const Bytes& subData, const uint8_t* data, size_t size,
                       uint32_t attributes, uint32_t dosTime, bool wholeInThisVolume);
    bool writeNtfsData(const std::string& archiveName, uint32_t dosTime);
    bool writeComment();
    bool addFolder(const ScanEntry& entry);
    bool addFile(const ScanEntry& entry);
    bool writeEntry(const EntryFields& fields, PackedSource& source);
    bool writePart(EntryFields& part, PackedSource& source, uint64_t partSize, uint32_t& fileCrc);
    void logAdded(const ScanEntry& entry);

    WriteSettings settings_;
    ArchiveEncryption encryption_;
    VolumeSet volumes_;
    bool open_ = false;
    std::string error_;
    WriteSummary summary_;
    std::unique_ptr<Compressor> compressor_;
    bool solidStreamOpen_ = false;  // the compressor holds state the next file may continue
};

// Local time of a moment given in seconds since 1970 and nanoseconds, as the
// archive stores it.
BrokenTime toLocalTime(int64_t seconds, uint32_t nanoseconds);

}  // namespace zampack
