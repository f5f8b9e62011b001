// The files an archive is written into: one file, or a chain of volumes of
// at most a given size each. Every file is written under a temporary name
// (TempOutput) and all of them take their final names only when the last
// one is complete; a failed run leaves none of them. An existing file is
// replaced only when it is an archive (or an installer) itself.
//
// Each volume starts with the signature and a main head, the first after the
// module of an installer. With volumes the main head carries MainVolume (and
// MainFirstVolume on the first, MainNewNumbering for numbered names), and
// the end block EndVolumeNumber with the volume's number and EndNextVolume
// on every volume but the last. The names of the volumes after the first are
// the ones the module derives from the first (volume_names.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive_encryption.h"
#include "head_writer.h"
#include "temp_output.h"

namespace zampack {

// The extractor finds the archive only when its signature starts at or
// before this file offset, so a module may not be longer.
constexpr uint64_t kMaxModuleSize = 0x7FFF0;

struct VolumeSettings {
    uint64_t volumeSize = 0;  // 0: one file without volume marks
    bool numbered = false;    // numbered-part names instead of extensions
    bool solid = false;
    // Encrypts the end heads (and marks the main heads) when the heads are
    // encrypted; may be null.
    const ArchiveEncryption* encryption = nullptr;
    // The first volume is an installer: it gets the execute bits.
    bool executableFirst = false;
    // Where the first volume is written when not under its own name (an
    // installer to be signed); the names of the others follow its own name.
    std::string firstVolumePath;
};

// Whether an existing file at `path` may be replaced by a new archive: it
// is missing, empty or an archive (or an installer) itself. False with the
// reason otherwise.
bool mayReplaceArchive(const std::string& path, std::string& error);

// The name of the first volume: ARCHIVE itself, except that numbered parts
// need a digit in the name part (else the first character would be counted):
// "setup.exe" becomes "setup.part1.exe", "data" becomes "data.part1".
std::string firstVolumeName(const std::string& archivePath, bool numbered);

class VolumeSet {
public:
    explicit VolumeSet(const VolumeSettings& settings) : settings_(settings) {}
    VolumeSet(const VolumeSet&) = delete;
    VolumeSet& operator=(const VolumeSet&) = delete;

    // Opens the first file and writes `module` (may be empty), the signature
    // and the main head.
    bool begin(const std::string& archivePath, const Bytes& module);
    // Bytes that still fit into the current volume before its end block.
    uint64_t room() const;
    // Nothing but the start of a volume (module, signature, main head) has
    // been written to the current one: a head that does not fit now will not
    // fit any volume.
    bool volumeIsFresh() const { return fresh_; }
    bool write(const void* data, size_t size);
    // Offset in the current file, and writing over earlier bytes of it.
    int64_t position();
    bool writeAt(int64_t position, const Bytes& bytes);
    // Ends the current volume (its end block announces another) and starts
    // the next one.
    bool nextVolume();
    // Ends the last volume and moves every file to its final name.
    bool finish();

    const std::string& error() const { return error_; }
    const std::vector<std::string>& names() const { return names_; }
    // Archive bytes written, modules excluded.
    uint64_t archiveBytes() const { return archiveBytes_; }

private:
    bool fail(const std::string& message);
    bool mayReplace(const std::string& path);
    // Opens the next file, known as `name`, written at `path`.
    bool openFile(const std::string& name, const std::string& path);
    bool writeEnd(bool last);
    bool writeStart();
    uint16_t mainFlags() const;
    bool headsEncrypted() const { return settings_.encryption != nullptr && settings_.encryption->encryptsHeads(); }
    // A volume's end block as written: 7 bytes, 9 with the volume number;
    // encrypted, its salt and whole cipher blocks.
    uint64_t endBlockSize() const;

    VolumeSettings settings_;
    std::vector<std::unique_ptr<TempOutput>> files_;
    std::vector<std::string> names_;
    std::string error_;
    FILE* out_ = nullptr;
    uint64_t written_ = 0;  // in the current file, module included
    uint64_t archiveBytes_ = 0;
    bool fresh_ = true;
};

}  // namespace zampack
