#include "archive_writer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/message_block.h"
#include "crypt/crc32.h"
#include "module_icon.h"
#include "system_error.h"
#include "tools/console/printable_text.h"

namespace zampack {

namespace {

// Files up to this size are read whole and offered to the compressor; larger
// ones are copied stored, in chunks, so memory use stays bounded.
constexpr uint64_t kMaxCompressSize = 1ull << 30;
constexpr size_t kCopyChunk = 1 << 20;

// A stored name as the log shows it: '/' between folders, control
// characters escaped.
std::string displayName(const std::string& archiveName) {
    std::string s = archiveName;
    for (char& c : s)
        if (c == '\\') c = '/';
    return printableText(s);
}

// A read that came out short or long without a system error means the file
// changed size after it was scanned.
std::string readError(FILE* in, const std::string& path) {
    if (std::ferror(in) && errno != 0) return systemError("cannot read", path);
    return path + " changed while it was read";
}

// The module's search for its translation block, over bytes in memory.
class MemoryChunks final : public ChunkSource {
public:
    explicit MemoryChunks(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    int64_t readAt(int64_t position, uint8_t* data, size_t size) override {
        if (position < 0 || uint64_t(position) >= bytes_.size()) return 0;
        size_t n = bytes_.size() - size_t(position);
        if (n > size) n = size;
        std::memcpy(data, bytes_.data() + position, n);
        return int64_t(n);
    }

private:
    const std::vector<uint8_t>& bytes_;
};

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
    : settings_(settings),
      volumes_(VolumeSettings{settings.volumeSize, settings.numbered, settings.solid, &encryption_,
                              !settings.sfxModule.empty(), settings.firstVolumePath}) {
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

// Where the packed bytes of an entry come from: memory, or a file read in
// chunks (large files, stored: the bytes are the file's own, so their CRC is
// the file's CRC).
struct ArchiveWriter::PackedSource {
    const uint8_t* data = nullptr;
    FILE* file = nullptr;
    std::string path;       // of the file, for messages
    uint64_t size = 0;      // packed bytes (padded to whole cipher blocks when encrypted)
    uint64_t offset = 0;    // bytes handed out so far
    // A file's bytes are encrypted as they are read: the cipher text not yet
    // handed out waits in `pending`.
    AesEncryptor* encryptor = nullptr;
    std::vector<uint8_t> pending;
    size_t pendingAt = 0;

    // Up to n packed bytes of the file into out; the file's own bytes go
    // through fileCrc as they are read. 0 when the file ended early or
    // failed.
    size_t readFile(uint8_t* out, size_t n, uint32_t& fileCrc) {
        if (encryptor == nullptr) {
            size_t got = std::fread(out, 1, n, file);
            fileCrc = crc32Update(fileCrc, out, got);
            return got;
        }
        if (pendingAt == pending.size()) {
            // Whole chunks of whole blocks; padding only after the file's end.
            pending.resize(kCopyChunk);
            size_t got = 0;
            while (got < kCopyChunk) {
                size_t more = std::fread(pending.data() + got, 1, kCopyChunk - got, file);
                if (more == 0) break;
                got += more;
            }
            fileCrc = crc32Update(fileCrc, pending.data(), got);
            pending.resize(size_t(paddedSize(got)));
            std::fill(pending.begin() + long(got), pending.end(), 0);
            aesEncryptCbc(encryptor, pending.data(), pending.size());
            pendingAt = 0;
        }
        size_t give = pending.size() - pendingAt < n ? pending.size() - pendingAt : n;
        std::memcpy(out, pending.data() + pendingAt, give);
        pendingAt += give;
        return give;
    }
};

bool ArchiveWriter::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

bool ArchiveWriter::begin(const std::string& archivePath) {
    std::string error;
    if (!encryption_.init(settings_.encryption, error)) return fail(error);
    if (!settings_.messageBlock.empty() && settings_.sfxModule.empty())
        return fail("a translation block needs a module (--sfx)");
    Bytes module;
    if (!settings_.sfxModule.empty() && !readModule(module)) return false;
    if (!settings_.messageBlock.empty()) {
        if (!checkMessageBlock(module)) return false;
        module.insert(module.end(), settings_.messageBlock.begin(), settings_.messageBlock.end());
    }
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
    if (!settings_.iconFile.empty() || settings_.peModuleOnly) {
        std::string error;
        if (!prepareModule(module, path, settings_.iconFile, error)) return fail(error);
        if (module.size() > kMaxModuleSize)
            return fail("module " + path + " with the icon is " + std::to_string(module.size()) +
                        " bytes; the archive must start within " + std::to_string(kMaxModuleSize));
    }
    // The extractor takes the first signature it meets as the archive start
    // (searching from offset 7 on): a module that already holds one, or is
    // too short for the search to begin before its end, would hide ours.
    if (!module.empty() && module.size() < kSignatureSize)
        return fail("module " + path + " is too short");
    for (size_t i = 0; i + kSignatureSize <= module.size(); i++)
        if (isSignature(module.data() + i)) return fail("module " + path + " already contains an archive signature");
    return true;
}

// The module finds its translation block only when the block starts within
// the area its search reads, before any signature start, and the archive
// still starts where the module looks for it.
bool ArchiveWriter::checkMessageBlock(const std::vector<uint8_t>& module) {
    const std::string& block = settings_.messageBlock;
    const uint64_t total = module.size() + block.size();
    if (total > kMaxModuleSize)
        return fail("module and translation block are " + std::to_string(total) +
                    " bytes; the archive must start within " + std::to_string(kMaxModuleSize));
    std::vector<uint8_t> file(module);
    file.insert(file.end(), block.begin(), block.end());
    file.resize(file.size() + kSignatureSize);
    writeSignature(file.data() + total);
    MemoryChunks chunks(file);
    const int64_t found = findMessageMarker(chunks);
    if (found == int64_t(module.size())) return true;
    if (found >= 0) return fail("module " + settings_.sfxModule + " already holds a translation block");
    if (int64_t(module.size()) > kMessageMarkerLastStart)
        return fail("module " + settings_.sfxModule + " is too long: a translation block must start within " +
                    std::to_string(kMessageMarkerLastStart) + " bytes");
    return fail("module " + settings_.sfxModule + " holds the start of an archive signature, where the "
                "search for the translation block ends");
}

bool ArchiveWriter::writeComment() {
    const std::string& text = settings_.comment;
    if (text.size() >= 0xFFFFFFFFull) return fail("the comment is too long");
    // The module reads the comment when it starts, from the first volume.
    return writeSubBlock("CMT", Bytes(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         0 /* ANSI text */, packDosTime(clampToDosRange(toLocalTime(settings_.commentTime, 0))), true);
}

bool ArchiveWriter::writeSubBlock(const char* name, const Bytes& subData, const uint8_t* data, size_t size,
                                  uint32_t attributes, uint32_t dosTime, bool wholeInThisVolume) {
    // wholeInThisVolume: the comment, which the module reads from the first volume.
    // The reader takes 32-bit sizes only, and counts any high sizes or
    // extended times into the extra data: a sub-block carries neither.
    if (uint64_t(size) >= 0xFFFFFFFFull) return fail(std::string("the ") + name + " sub-block is too large");
    EntryFields f;
    f.headType = SubBlock;
    f.name = name;
    f.subData = subData;
    f.attributes = attributes;
    f.unpSize = size;
    f.dataCrc = ~crc32Update(0xFFFFFFFF, data, size);
    f.dosTime = dosTime;

    std::vector<uint8_t> body(data, data + size);
    if (settings_.level > 0 && size != 0) {
        // The extractor unpacks a sub-block on its own, never as part of a solid stream.
        CompressOptions options;
        options.level = settings_.level;
        options.filter = settings_.filter;
        Compressor subCompressor(options);
        std::vector<uint8_t> packed;
        if (subCompressor.compressFile(body.data(), body.size(), false, packed) && packed.size() < body.size()) {
            f.method = uint8_t(kMethodStored + settings_.level);
            f.unpVersion = kVersionPacked;
            body.swap(packed);
        }
    }
    // With plain heads the installer shows the comment before it knows the
    // password; with encrypted heads it knows the password first.
    if (encryption_.encryptsHeads() && !encryptEntry(f, body)) return false;
    f.packSize = body.size();
    if (wholeInThisVolume) {
        Bytes head;
        if (!buildEntryHead(f, head)) return fail(std::string("cannot build the ") + name + " head");
        if (encryption_.wrapHead(head).size() + body.size() > volumes_.room())
            return fail("the comment does not fit into the first volume; choose a larger volume size");
    }
    PackedSource source;
    source.data = body.data();
    source.size = body.size();
    return writeEntry(f, source);
}

bool ArchiveWriter::encryptEntry(EntryFields& fields, std::vector<uint8_t>& data) {
    AesEncryptor encryptor;
    std::string error;
    if (!encryption_.beginEntry(fields, encryptor, error)) return fail(error);
    ArchiveEncryption::encryptData(encryptor, data);
    return true;
}

bool ArchiveWriter::writeNtfsData(const std::string& archiveName, uint32_t dosTime) {
    auto found = settings_.ntfsData.find(archiveName);
    if (found == settings_.ntfsData.end()) return true;
    for (const NtfsSubBlock& b : found->second) {
        if (!writeSubBlock(b.security ? "ACL" : "STM", b.streamName, b.data.data(), b.data.size(), 0, dosTime,
                           false))
            return false;
    }
    return true;
}

void ArchiveWriter::logAdded(const ScanEntry& entry) {
    if (settings_.log == nullptr) return;
    if (settings_.progress != nullptr) settings_.progress->clear();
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
    return writeNtfsData(entry.archiveName,
                         packDosTime(clampToDosRange(toLocalTime(entry.mtimeSeconds, entry.mtimeNanoseconds))));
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

        std::vector<uint8_t>* body = &data;
        if (compressed) {
            f.method = uint8_t(kMethodStored + settings_.level);
            f.unpVersion = kVersionPacked;
            f.flags &= uint16_t(~SolidEntry);
            if (continueStream) f.flags |= SolidEntry;
            body = &packed;
        }
        if (encryption_.encryptsData() && !encryptEntry(f, *body)) return false;
        f.packSize = body->size();
        source.data = body->data();
        source.size = body->size();
        ok = writeEntry(f, source);
    } else {
        AesEncryptor encryptor;
        if (encryption_.encryptsData()) {
            std::string error;
            if (!encryption_.beginEntry(f, encryptor, error)) {
                std::fclose(in);
                return fail(error);
            }
            source.encryptor = &encryptor;
            source.size = f.packSize = paddedSize(entry.size);
        }
        source.file = in;
        source.path = entry.diskPath;
        errno = 0;
        ok = writeEntry(f, source);
        std::fclose(in);
    }
    if (!ok) return false;
    summary_.files++;
    summary_.bytesIn += entry.size;
    if (settings_.progress != nullptr) settings_.progress->update(summary_.bytesIn);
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
        head = encryption_.wrapHead(head);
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
        head = encryption_.wrapHead(head);
        if (!volumes_.write(head.data(), head.size()) || !volumes_.write(bytes, size_t(partSize)))
            return fail(volumes_.error());
        source.offset += partSize;
        return true;
    }

    if (!buildEntryHead(part, head)) return fail("cannot build the head of " + part.name);
    head = encryption_.wrapHead(head);
    const int64_t headAt = volumes_.position();
    if (headAt < 0 || !volumes_.write(head.data(), head.size())) return fail(volumes_.error());
    std::vector<uint8_t> chunk(size_t(partSize < kCopyChunk ? partSize : kCopyChunk));
    uint32_t partCrc = 0xFFFFFFFF;
    for (uint64_t due = partSize; due > 0;) {
        size_t n = source.readFile(chunk.data(), size_t(due < chunk.size() ? due : chunk.size()), fileCrc);
        if (n == 0) return fail(readError(source.file, source.path));
        partCrc = crc32Update(partCrc, chunk.data(), n);
        if (!volumes_.write(chunk.data(), n)) return fail(volumes_.error());
        due -= n;
        if (settings_.progress != nullptr) settings_.progress->update(summary_.bytesIn + source.offset + partSize - due);
    }
    source.offset += partSize;
    // A file that grew since it was scanned would not match its head.
    if (!splitAfter && (std::fgetc(source.file) != EOF || std::ferror(source.file)))
        return fail(readError(source.file, source.path));
    part.dataCrc = splitAfter ? ~partCrc : ~fileCrc;
    if (!buildEntryHead(part, head)) return fail("cannot build the head of " + part.name);
    if (!volumes_.writeAt(headAt, encryption_.wrapHead(head))) return fail(volumes_.error());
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
