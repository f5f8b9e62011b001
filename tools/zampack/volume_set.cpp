/*
 * Writes an archive into one file or into a chain of size-limited volumes. Each volume is a
 * TempOutput in files_, with the name it is known by in names_ at the same index. begin opens the
 * first file and writes the module, the signature and the main head. Callers then write data,
 * check room, and call nextVolume, which ends the current volume with an end block that announces
 * a successor and opens the next file. finish writes the last end block, closes every file and
 * only then renames them. The first failure message stays in error_, written_ counts bytes in the
 * current file and archiveBytes_ counts bytes after the module.
 */
#include "volume_set.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "archive/volume_names.h"
#include "file_scan.h"
#include "system_error.h"

namespace zampack {

namespace {

// Whether the archive signature starts anywhere in the first n bytes.
bool holdsSignature(const uint8_t* bytes, size_t n) {
    // Every start offset where a whole signature still fits is tested. The form i + kSignatureSize
    // <= n needs no subtraction, so when n is smaller than kSignatureSize the loop runs zero times
    // instead of wrapping around.
    for (size_t i = 0; i + kSignatureSize <= n; i++)
        if (isSignature(bytes + i)) return true;
    return false;
}

size_t namePartStart(const std::string& path) {
    // Only '/' separates folders here; a name part starts at 0 when the path has none.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// End blocks number volumes in 16 bits.
constexpr size_t kMaxVolumes = 0x10000;

}  // namespace

std::string firstVolumeName(const std::string& archivePath, bool numbered) {
    if (!numbered) return archivePath;
    const size_t start = namePartStart(archivePath);
    std::string part = archivePath.substr(start);
    // Worked cases: "dir/data.tar" becomes "dir/data.part1.tar", using the last dot of the name
    // part; ".hidden" has its only dot at 0 and becomes ".hidden.part1"; "v2.bin" stays as it is.
    if (part.find_first_of("0123456789") != std::string::npos) return archivePath;
    size_t dot = part.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return archivePath + ".part1";
    return archivePath.substr(0, start + dot) + ".part1" + part.substr(dot);
}

bool VolumeSet::fail(const std::string& message) {
    // Keeps the first message, so the cause survives the failures that follow from it. It always
    // returns false, so callers can write return fail(...).
    if (error_.empty()) error_ = message;
    return false;
}

bool mayReplaceArchive(const std::string& path, std::string& error) {
    struct stat st;
    // When stat fails, the path is treated as free and writing goes ahead.
    if (stat(path.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) {
        error = path + " exists and is not a file";
        return false;
    }
    if (st.st_size == 0) return true;
    // An archive, or a program with one attached, has the signature within
    // the first kMaxModuleSize + 7 bytes.
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = systemError("cannot read", path);
        return false;
    }
    // The buffer has room for a signature that starts exactly at kMaxModuleSize. A shorter file
    // reads fewer bytes, and n bounds the search, so a short or failed read only narrows it.
    std::vector<uint8_t> head(size_t(kMaxModuleSize) + kSignatureSize);
    size_t n = std::fread(head.data(), 1, head.size(), in);
    std::fclose(in);
    if (holdsSignature(head.data(), n)) return true;
    error = path + " exists and is not an archive; it is left as it is (choose another archive name)";
    return false;
}

bool VolumeSet::mayReplace(const std::string& path) {
    std::string error;
    // When mayReplaceArchive says yes, fail is never reached; otherwise fail records its reason
    // and returns false.
    return mayReplaceArchive(path, error) || fail(error);
}

uint64_t VolumeSet::endBlockSize() const {
    const uint64_t plain = settings_.volumeSize != 0 ? 9 : 7;
    return headsEncrypted() ? kSaltSize + paddedSize(plain) : plain;
}

uint16_t VolumeSet::mainFlags() const {
    uint16_t flags = settings_.solid ? uint16_t(MainSolid) : 0;
    if (headsEncrypted()) flags |= MainEncryptedHeads;
    if (settings_.volumeSize == 0) return flags;
    flags |= MainVolume;
    if (settings_.numbered) flags |= MainNewNumbering;
    // writeStart runs after openFile has pushed the name, so names_ holds exactly one name while
    // the first volume's main head is built.
    if (names_.size() == 1) flags |= MainFirstVolume;
    return flags;
}

bool VolumeSet::openFile(const std::string& name, const std::string& path) {
    // Both the shown name and the path actually written (they differ with firstVolumePath) are
    // checked before any file is created.
    if (!mayReplace(name) || (path != name && !mayReplace(path))) return false;
    std::unique_ptr<TempOutput> file(new TempOutput);
    std::string error;
    if (!file->create(path, error)) return fail(error);
    // files_ is still empty only for the first volume, so only that file gets the execute bits.
    if (files_.empty() && settings_.executableFirst) file->makeExecutable();
    out_ = file->file();
    files_.push_back(std::move(file));
    names_.push_back(name);
    written_ = 0;
    fresh_ = true;
    return true;
}

bool VolumeSet::begin(const std::string& archivePath, const Bytes& module) {
    const bool volumes = settings_.volumeSize != 0;
    const std::string first = firstVolumeName(archivePath, settings_.numbered);
    if (!openFile(first, settings_.firstVolumePath.empty() ? first : settings_.firstVolumePath)) return false;
    if (!write(module.data(), module.size())) return false;
    // Resetting here leaves the module out of archiveBytes_, while written_ still counts it toward
    // the volume size.
    archiveBytes_ = 0;
    if (!writeStart()) return false;
    // Example: with volumeSize 100, 93 bytes written and a 7-byte end block, 93 + 7 >= 100 leaves
    // no byte for data, so begin fails.
    if (volumes && written_ + endBlockSize() >= settings_.volumeSize)
        return fail("the volume size " + std::to_string(settings_.volumeSize) + " leaves no room for data in the first volume" +
                    (module.empty() ? std::string() : " after the " + std::to_string(module.size()) + "-byte module"));
    // write cleared fresh_; the volume still holds nothing but its start.
    fresh_ = true;
    return true;
}

uint64_t VolumeSet::room() const {
    if (settings_.volumeSize == 0) return UINT64_MAX;
    const uint64_t used = written_ + endBlockSize();
    // Example: volumeSize 1000, 400 bytes written and a 9-byte end block leave 591. The result is
    // 0 instead of wrapping around when the volume is already full.
    return used >= settings_.volumeSize ? 0 : settings_.volumeSize - used;
}

bool VolumeSet::write(const void* data, size_t size) {
    if (out_ == nullptr) return fail("archive not open");
    if (size != 0 && std::fwrite(data, 1, size, out_) != size)
        return fail(systemError("cannot write", names_.back()));
    written_ += size;
    archiveBytes_ += size;
    fresh_ = false;
    return true;
}

int64_t VolumeSet::position() {
    off_t at = out_ != nullptr ? ftello(out_) : -1;
    if (at < 0) fail(systemError("cannot write", names_.empty() ? std::string() : names_.back()));
    return int64_t(at);
}

bool VolumeSet::writeAt(int64_t at, const Bytes& bytes) {
    if (out_ == nullptr) return fail("archive not open");
    // Seeking back to the end after the overwrite keeps later writes appending. written_ is
    // unchanged because no bytes are added.
    if (fseeko(out_, off_t(at), SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size() ||
        fseeko(out_, 0, SEEK_END) != 0)
        return fail(systemError("cannot write", names_.back()));
    return true;
}

bool VolumeSet::writeEnd(bool last) {
    Bytes end;
    if (settings_.volumeSize == 0) {
        end = buildEndHead();
    } else {
        const uint16_t flags = uint16_t(EndVolumeNumber | (last ? 0 : EndNextVolume));
        // Volumes are numbered from 0: the first has names_.size() 1 and gets number 0.
        end = buildEndHead(flags, uint16_t(names_.size() - 1));
    }
    if (headsEncrypted()) end = settings_.encryption->wrapHead(end);
    return write(end.data(), end.size());
}

// The signature and the main head at the start of a volume.
bool VolumeSet::writeStart() {
    Bytes main = buildMainHead(mainFlags(), headsEncrypted() ? settings_.encryption->version() : 0);
    uint8_t signature[kSignatureSize];
    writeSignature(signature);
    return write(signature, sizeof signature) && write(main.data(), main.size());
}

bool VolumeSet::nextVolume() {
    if (settings_.volumeSize == 0) return fail("the archive is not split into volumes");
    // The limit and the next name are checked before writeEnd, so no end block announces a volume
    // that cannot be made.
    if (names_.size() >= kMaxVolumes)
        return fail("more than " + std::to_string(kMaxVolumes) + " volumes; choose a larger volume size");
    std::vector<char> name(names_.back().begin(), names_.back().end());
    name.resize(name.size() + 64, 0);
    if (!nextVolumeName(name.data(), name.size(), !settings_.numbered))
        return fail("no name follows " + names_.back() + " for the next volume");
    std::string next(name.data());
    if (const char* problem = windowsNameProblem(next.substr(namePartStart(next))))
        return fail("the volume after " + names_.back() + " would be " + next + ", which Windows cannot use (" +
                    problem + "); choose a larger volume size or --numbered");
    if (!writeEnd(false)) return false;
    if (!openFile(next, next)) return false;
    if (!writeStart()) return false;
    fresh_ = true;
    return true;
}

bool VolumeSet::finish() {
    if (!writeEnd(true)) return false;
    // Clearing out_ makes any later write fail with "archive not open".
    out_ = nullptr;
    std::string error;
    // Every file is closed before any is renamed, so a failed close leaves no file under a final
    // name.
    for (std::unique_ptr<TempOutput>& file : files_)
        if (!file->finishWriting(error)) return fail(error);
    for (size_t i = 0; i < files_.size(); i++) {
        if (files_[i]->moveIntoPlace(error)) continue;
        // A part of the set would mislead: the volumes already moved go too.
        for (size_t j = 0; j < i; j++) std::remove(names_[j].c_str());
        return fail(error);
    }
    return true;
}

}  // namespace zampack
