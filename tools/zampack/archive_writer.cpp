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

// Whether the archive signature starts anywhere in the first n bytes.
bool holdsSignature(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i + sizeof kSignature <= n; i++)
        if (std::memcmp(bytes + i, kSignature, sizeof kSignature) == 0) return true;
    return false;
}

bool readAll(FILE* in, uint64_t size, std::vector<uint8_t>& data) {
    data.resize(size_t(size));
    if (size != 0 && std::fread(data.data(), 1, data.size(), in) != data.size()) return false;
    // A file that grew since it was scanned would not match its head.
    return std::fgetc(in) == EOF && !std::ferror(in);
}

}  // namespace

LocalTime toLocalTime(int64_t seconds, uint32_t nanoseconds) {
    time_t t = time_t(seconds);
    struct tm tm;
    LocalTime r;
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

ArchiveWriter::ArchiveWriter(const WriteSettings& settings) : settings_(settings) {
    initCrcTable();
    if (settings_.level > 0) {
        CompressOptions options;
        options.level = settings_.level;
        options.filter = settings_.filter;
        options.ppm = settings_.ppm;
        options.ppm.solid = settings_.solid;
        compressor_.reset(new Compressor(options));
    }
}

bool ArchiveWriter::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

bool ArchiveWriter::writeBytes(const void* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, out_) != size)
        return fail(systemError("cannot write", archivePath_));
    return true;
}

bool ArchiveWriter::begin(const std::string& archivePath) {
    archivePath_ = archivePath;
    if (!mayReplace(archivePath)) return false;
    std::string error;
    if (!temp_.create(archivePath, error)) return fail(error);
    out_ = temp_.file();
    if (!settings_.sfxModule.empty() && !copyModule()) return false;
    Bytes main = buildMainHead(settings_.solid ? kMainSolid : 0);
    if (!writeBytes(kSignature, sizeof kSignature) || !writeBytes(main.data(), main.size()))
        return false;
    summary_.bytesOut += sizeof kSignature + main.size();
    return !settings_.hasComment || writeComment();
}

bool ArchiveWriter::copyModule() {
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
    std::vector<uint8_t> module;
    bool ok = readAll(in, uint64_t(st.st_size), module);
    std::fclose(in);
    if (!ok) return fail(systemError("cannot read module", path));
    // The extractor takes the first signature it meets as the archive start
    // (searching from offset 7 on): a module that already holds one, or is
    // too short for the search to begin before its end, would hide ours.
    if (!module.empty() && module.size() < sizeof kSignature)
        return fail("module " + path + " is too short");
    if (holdsSignature(module.data(), module.size()))
        return fail("module " + path + " already contains an archive signature");
    summary_.moduleSize = module.size();
    return writeBytes(module.data(), module.size());
}

bool ArchiveWriter::writeComment() {
    const std::string& text = settings_.comment;
    if (text.size() >= 0xFFFFFFFFull) return fail("the comment is too long");
    EntryFields f;
    f.headType = kSubBlock;
    f.name = "CMT";
    f.attributes = 0;  // ANSI text
    f.unpSize = text.size();
    f.dataCrc = ~crc32Update(0xFFFFFFFF, text.data(), text.size());
    f.dosTime = packDosTime(toLocalTime(settings_.commentTime, 0));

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
    if (!writeBytes(head.data(), head.size()) || !writeBytes(data, size_t(f.packSize)))
        return false;
    summary_.bytesOut += head.size() + f.packSize;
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
    if (out_ == nullptr) return fail("archive not open");
    bool ok = entry.isDirectory ? addFolder(entry) : addFile(entry);
    if (!ok) return false;
    logAdded(entry);
    return true;
}

bool ArchiveWriter::addFolder(const ScanEntry& entry) {
    LocalTime mtime = toLocalTime(entry.mtimeSeconds, entry.mtimeNanoseconds);
    EntryFields f;
    f.flags = kHasDataSize | kDirectoryMask;
    f.attributes = kAttrDirectory;
    f.dosTime = packDosTime(mtime);
    f.extTimes = encodeExtTimes(mtime);
    f.name = entry.archiveName;
    Bytes head;
    if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
    if (!writeBytes(head.data(), head.size())) return false;
    summary_.bytesOut += head.size();
    summary_.folders++;
    return true;
}

bool ArchiveWriter::addFile(const ScanEntry& entry) {
    LocalTime mtime = toLocalTime(entry.mtimeSeconds, entry.mtimeNanoseconds);
    EntryFields f;
    f.flags = kHasDataSize | kDictionary4M;
    f.attributes = kAttrArchive | (entry.readOnly ? kAttrReadOnly : 0);
    f.dosTime = packDosTime(mtime);
    f.extTimes = encodeExtTimes(mtime);
    f.name = entry.archiveName;
    f.unpSize = entry.size;
    f.packSize = entry.size;
    // Stored data does not touch the decoder, so a stored file in a solid
    // archive may carry the flag like every other file after the first.
    if (settings_.solid && summary_.files > 0) f.flags |= kSolidEntry;

    FILE* in = std::fopen(entry.diskPath.c_str(), "rb");
    if (in == nullptr) return fail(systemError("cannot open", entry.diskPath));

    bool ok;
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

        const std::vector<uint8_t>* body = &data;
        if (compressed) {
            f.method = uint8_t(kMethodStored + settings_.level);
            f.unpVersion = kVersionPacked;
            f.packSize = packed.size();
            f.flags &= uint16_t(~kSolidEntry);
            if (continueStream) f.flags |= kSolidEntry;
            body = &packed;
        }
        Bytes head;
        if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
        ok = writeBytes(head.data(), head.size()) && writeBytes(body->data(), body->size());
        if (ok) summary_.bytesOut += head.size() + body->size();
    } else {
        ok = writeStoredStream(in, entry, f);
        std::fclose(in);
    }
    if (!ok) return false;
    summary_.files++;
    summary_.bytesIn += entry.size;
    return true;
}

// Copies a file stored, in chunks: the head goes first with a zero CRC and is
// rewritten once the data has been read.
bool ArchiveWriter::writeStoredStream(FILE* in, const ScanEntry& entry, EntryFields& f) {
    Bytes head;
    if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
    off_t headPos = ftello(out_);
    if (headPos < 0) return fail(systemError("cannot write", archivePath_));
    if (!writeBytes(head.data(), head.size())) return false;

    std::vector<uint8_t> chunk(kCopyChunk);
    uint32_t crc = 0xFFFFFFFF;
    uint64_t total = 0;
    errno = 0;
    for (;;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n == 0) break;
        total += n;
        if (total > entry.size) break;
        crc = crc32Update(crc, chunk.data(), n);
        if (!writeBytes(chunk.data(), n)) return false;
    }
    if (std::ferror(in) || total != entry.size) return fail(readError(in, entry.diskPath));

    f.dataCrc = ~crc;
    if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
    if (fseeko(out_, headPos, SEEK_SET) != 0 || !writeBytes(head.data(), head.size()) ||
        fseeko(out_, 0, SEEK_END) != 0)
        return fail(systemError("cannot write", archivePath_));
    summary_.bytesOut += head.size() + entry.size;
    return true;
}

bool ArchiveWriter::finish() {
    if (out_ == nullptr) return fail("archive not open");
    Bytes end = buildEndHead();
    if (!writeBytes(end.data(), end.size())) return false;
    summary_.bytesOut += end.size();
    out_ = nullptr;
    std::string error;
    return temp_.commit(error) || fail(error);
}

bool ArchiveWriter::mayReplace(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) return fail(path + " exists and is not a file");
    if (st.st_size == 0) return true;
    // An archive, or a program with one attached, has the signature within
    // the first kMaxModuleSize + 7 bytes.
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return fail(systemError("cannot read", path));
    std::vector<uint8_t> head(size_t(kMaxModuleSize) + sizeof kSignature);
    size_t n = std::fread(head.data(), 1, head.size(), in);
    std::fclose(in);
    if (holdsSignature(head.data(), n)) return true;
    return fail(path + " exists and is not an archive; it is left as it is (choose another archive name)");
}

}  // namespace zampack
