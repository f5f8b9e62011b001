#include "archive_writer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "crypt/crc32.h"
#include "system_error.h"

namespace zampack {

namespace {

// Files up to this size are read whole and offered to the compressor; larger
// ones are copied stored, in chunks, so memory use stays bounded.
constexpr uint64_t kMaxCompressSize = 1ull << 30;
constexpr size_t kCopyChunk = 1 << 20;

std::string displayName(const std::string& archiveName) {
    std::string s = archiveName;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// A read that came out short or long without a system error means the file
// changed size after it was scanned.
std::string readError(FILE* in, const std::string& path) {
    if (std::ferror(in) && errno != 0) return systemError("cannot read", path);
    return path + " changed while it was read";
}

bool readAll(FILE* in, uint64_t size, std::vector<uint8_t>& data) {
    data.resize(size_t(size));
    if (size != 0 && std::fread(data.data(), 1, data.size(), in) != data.size()) return false;
    // A file that grew since it was scanned would not match its head.
    return std::fgetc(in) == EOF && !std::ferror(in);
}

}  // namespace

BrokenTime toLocalTime(int64_t seconds, uint32_t nanoseconds) {
    time_t t = time_t(seconds);
    struct tm tm;
    BrokenTime r{};
    if (localtime_r(&t, &tm) == nullptr) return r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    r.fraction = nanoseconds / 100;
    return r;
}

ArchiveWriter::ArchiveWriter(const WriteSettings& settings)
    : settings_(settings), volumes_(VolumeSettings{settings.volumeSize, settings.numbered, settings.solid}) {
    initCrcTable();
    if (settings_.level > 0) {
        CompressOptions options;
        options.level = settings_.level;
        options.filter = settings_.filter;
        compressor_.reset(new Compressor(options));
    }
}

// Where the packed bytes of an entry come from: memory, or a file read in
// chunks (large files, stored: the bytes are the file's own, so their CRC is
// the file's CRC).
struct ArchiveWriter::PackedSource {
    const uint8_t* data = nullptr;
    FILE* file = nullptr;
    std::string path;       // of the file, for messages
    uint64_t size = 0;
    uint64_t offset = 0;    // bytes handed out so far
};

bool ArchiveWriter::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

bool ArchiveWriter::begin(const std::string& archivePath) {
    Bytes module;
    if (!settings_.sfxModule.empty() && !readModule(module)) return false;
    if (!volumes_.begin(archivePath, module)) return fail(volumes_.error());
    open_ = true;
    summary_.moduleSize = module.size();
    return !settings_.hasComment || writeComment();
}

bool ArchiveWriter::readModule(Bytes& module) {
    const std::string& path = settings_.sfxModule;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return fail(systemError("cannot open module", path));
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(in);
        return fail("module " + path + " is not a regular file");
    }
    if (uint64_t(st.st_size) > kMaxModuleSize) {
        std::fclose(in);
        return fail("module " + path + " is " + std::to_string(st.st_size) +
                    " bytes; the archive must start within " + std::to_string(kMaxModuleSize));
    }
    bool ok = readAll(in, uint64_t(st.st_size), module);
    std::fclose(in);
    if (!ok) return fail(systemError("cannot read module", path));
    // The extractor takes the first signature it meets as the archive start
    // (searching from offset 7 on): a module that already holds one, or is
    // too short for the search to begin before its end, would hide ours.
    if (!module.empty() && module.size() < kSignatureSize)
        return fail("module " + path + " is too short");
    for (size_t i = 0; i + kSignatureSize <= module.size(); i++)
        if (isSignature(module.data() + i)) return fail("module " + path + " already contains an archive signature");
    return true;
}

bool ArchiveWriter::writeComment() {
    const std::string& text = settings_.comment;
    if (text.size() >= 0xFFFFFFFFull) return fail("the comment is too long");
    EntryFields f;
    f.headType = SubBlock;
    f.name = "CMT";
    f.attributes = 0;  // ANSI text
    f.unpSize = text.size();
    f.dataCrc = ~crc32Update(0xFFFFFFFF, text.data(), text.size());
    f.dosTime = packDosTime(clampToDosRange(toLocalTime(settings_.commentTime, 0)));

    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<uint8_t> packed;
    if (settings_.level > 0 && !text.empty()) {
        // The extractor unpacks a comment on its own, never as part of a solid stream.
        CompressOptions options;
        options.level = settings_.level;
        options.filter = settings_.filter;
        Compressor commentCompressor(options);
        if (commentCompressor.compressFile(data, text.size(), false, packed) &&
            packed.size() < text.size()) {
            f.method = uint8_t(kMethodStored + settings_.level);
            f.unpVersion = kVersionPacked;
            data = packed.data();
        } else {
            packed.clear();
        }
    }
    f.packSize = f.method == kMethodStored ? text.size() : packed.size();
    Bytes head;
    if (!buildEntryHead(f, head)) return fail("cannot build the comment head");
    // The module reads the comment when it starts, from the first volume.
    if (head.size() + f.packSize > volumes_.room())
        return fail("the comment does not fit into the first volume; choose a larger volume size");
    if (!volumes_.write(head.data(), head.size()) || !volumes_.write(data, size_t(f.packSize)))
        return fail(volumes_.error());
    return true;
}

void ArchiveWriter::logAdded(const ScanEntry& entry) {
    if (settings_.log == nullptr) return;
    if (entry.isDirectory)
        std::fprintf(settings_.log, "adding %s/\n", displayName(entry.archiveName).c_str());
    else
        std::fprintf(settings_.log, "adding %s  %llu bytes\n",
                     displayName(entry.archiveName).c_str(), (unsigned long long)entry.size);
}

bool ArchiveWriter::add(const ScanEntry& entry) {
    if (!open_) return fail("archive not open");
    bool ok = entry.isDirectory ? addFolder(entry) : addFile(entry);
    if (!ok) return false;
    logAdded(entry);
    return true;
}

bool ArchiveWriter::addFolder(const ScanEntry& entry) {
    BrokenTime mtime = toLocalTime(entry.mtimeSeconds, entry.mtimeNanoseconds);
    EntryFields f;
    f.flags = HasDataSize | DirectoryMask;
    f.attributes = AttrDirectory;
    f.dosTime = packDosTime(clampToDosRange(mtime));
    f.extTimes = encodeExtTimes(mtime);
    f.name = entry.archiveName;
    PackedSource nothing;
    if (!writeEntry(f, nothing)) return false;
    summary_.folders++;
    return true;
}

bool ArchiveWriter::addFile(const ScanEntry& entry) {
    BrokenTime mtime = toLocalTime(entry.mtimeSeconds, entry.mtimeNanoseconds);
    EntryFields f;
    f.flags = HasDataSize | Dictionary4M;
    f.attributes = AttrArchive | (entry.readOnly ? uint32_t(AttrReadOnly) : 0u);
    f.dosTime = packDosTime(clampToDosRange(mtime));
    f.extTimes = encodeExtTimes(mtime);
    f.name = entry.archiveName;
    f.unpSize = entry.size;
    f.packSize = entry.size;
    // Stored data does not touch the decoder, so a stored file in a solid
    // archive may carry the flag like every other file after the first.
    if (settings_.solid && summary_.files > 0) f.flags |= SolidEntry;

    FILE* in = std::fopen(entry.diskPath.c_str(), "rb");
    if (in == nullptr) return fail(systemError("cannot open", entry.diskPath));

    bool ok;
    PackedSource source;
    source.size = entry.size;
    if (compressor_ && entry.size > 0 && entry.size <= kMaxCompressSize) {
        std::vector<uint8_t> data;
        errno = 0;
        if (!readAll(in, entry.size, data)) {
            std::string message = readError(in, entry.diskPath);
            std::fclose(in);
            return fail(message);
        }
        std::fclose(in);
        f.dataCrc = ~crc32Update(0xFFFFFFFF, data.data(), data.size());

        // The decoder continues a solid stream only from the last file it
        // decoded; after a file the compressor gave up on, the next one starts
        // a fresh stream rather than trust the compressor's leftover state.
        bool continueStream = settings_.solid && solidStreamOpen_;
        std::vector<uint8_t> packed;
        bool compressed = compressor_->compressFile(data.data(), data.size(), continueStream, packed);
        if (settings_.solid) solidStreamOpen_ = compressed;
        // Outside a solid stream nothing depends on this file, so data that
        // does not shrink is stored instead.
        if (compressed && !settings_.solid && packed.size() >= data.size()) compressed = false;

        source.data = data.data();
        if (compressed) {
            f.method = uint8_t(kMethodStored + settings_.level);
            f.unpVersion = kVersionPacked;
            f.packSize = packed.size();
            f.flags &= uint16_t(~SolidEntry);
            if (continueStream) f.flags |= SolidEntry;
            source.data = packed.data();
            source.size = packed.size();
        }
        ok = writeEntry(f, source);
    } else {
        source.file = in;
        source.path = entry.diskPath;
        errno = 0;
        ok = writeEntry(f, source);
        std::fclose(in);
    }
    if (!ok) return false;
    summary_.files++;
    summary_.bytesIn += entry.size;
    return true;
}

// The entry in as many parts as the volumes need; a head that does not fit
// the room left goes to the next volume, with at least one byte of data.
bool ArchiveWriter::writeEntry(const EntryFields& fields, PackedSource& source) {
    uint64_t left = source.size;
    uint32_t fileCrc = 0xFFFFFFFF;
    bool first = true;
    for (;;) {
        EntryFields part = fields;
        if (!first) part.flags |= SplitBefore;
        part.packSize = left;
        Bytes head;
        if (!buildEntryHead(part, head)) return fail("cannot build the head of " + fields.name);
        const uint64_t room = volumes_.room();
        if (room < head.size() + (left > 0 ? 1 : 0)) {
            if (volumes_.volumeIsFresh())
                return fail("the volume size is too small for the " + std::to_string(head.size()) +
                            "-byte head of " + displayName(fields.name));
            if (!volumes_.nextVolume()) return fail(volumes_.error());
            continue;
        }
        const uint64_t partSize = left < room - head.size() ? left : room - head.size();
        if (partSize < left) part.flags |= SplitAfter;
        if (!writePart(part, source, partSize, fileCrc)) return false;
        left -= partSize;
        if (left == 0) return true;
        first = false;
        if (!volumes_.nextVolume()) return fail(volumes_.error());
    }
}

// One part: its head, then its packed bytes. Bytes from memory have their
// CRC before the head is written; bytes read from a file go out behind a
// provisional head that is written again once they are known.
bool ArchiveWriter::writePart(EntryFields& part, PackedSource& source, uint64_t partSize, uint32_t& fileCrc) {
    part.packSize = partSize;
    const bool splitAfter = (part.flags & SplitAfter) != 0;
    Bytes head;
    if (source.file == nullptr) {
        const uint8_t* bytes = source.data + source.offset;
        if (splitAfter) part.dataCrc = ~crc32Update(0xFFFFFFFF, bytes, size_t(partSize));
        if (!buildEntryHead(part, head)) return fail("cannot build the head of " + part.name);
        if (!volumes_.write(head.data(), head.size()) || !volumes_.write(bytes, size_t(partSize)))
            return fail(volumes_.error());
        source.offset += partSize;
        return true;
    }

    if (!buildEntryHead(part, head)) return fail("cannot build the head of " + part.name);
    const int64_t headAt = volumes_.position();
    if (headAt < 0 || !volumes_.write(head.data(), head.size())) return fail(volumes_.error());
    std::vector<uint8_t> chunk(size_t(partSize < kCopyChunk ? partSize : kCopyChunk));
    uint32_t partCrc = 0xFFFFFFFF;
    for (uint64_t due = partSize; due > 0;) {
        size_t n = std::fread(chunk.data(), 1, size_t(due < chunk.size() ? due : chunk.size()), source.file);
        if (n == 0) return fail(readError(source.file, source.path));
        partCrc = crc32Update(partCrc, chunk.data(), n);
        fileCrc = crc32Update(fileCrc, chunk.data(), n);
        if (!volumes_.write(chunk.data(), n)) return fail(volumes_.error());
        due -= n;
    }
    source.offset += partSize;
    // A file that grew since it was scanned would not match its head.
    if (!splitAfter && (std::fgetc(source.file) != EOF || std::ferror(source.file)))
        return fail(readError(source.file, source.path));
    part.dataCrc = splitAfter ? ~partCrc : ~fileCrc;
    if (!buildEntryHead(part, head) || !volumes_.writeAt(headAt, head)) return fail(volumes_.error());
    return true;
}

bool ArchiveWriter::finish() {
    if (!open_) return fail("archive not open");
    open_ = false;
    if (!volumes_.finish()) return fail(volumes_.error());
    summary_.bytesOut = volumes_.archiveBytes();
    summary_.volumes = volumes_.names();
    return true;
}

}  // namespace zampack
