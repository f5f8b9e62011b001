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

// Whether the archive signature starts anywhere in the first n bytes.
bool holdsSignature(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i + kSignatureSize <= n; i++)
        if (isSignature(bytes + i)) return true;
    return false;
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

ArchiveWriter::ArchiveWriter(const WriteSettings& settings) : settings_(settings) {
    initCrcTable();
    if (settings_.level > 0) {
        CompressOptions options;
        options.level = settings_.level;
        options.filter = settings_.filter;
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
    std::string error;
    if (!mayReplaceArchive(archivePath, error)) return fail(error);
    if (!temp_.create(archivePath, error)) return fail(error);
    // An installer is a program: it gets the execute bits the umask allows.
    if (!settings_.sfxModule.empty()) temp_.makeExecutable();
    out_ = temp_.file();
    if (!encryption_.init(settings_.encryption, error)) return fail(error);
    if (!settings_.messageBlock.empty() && settings_.sfxModule.empty())
        return fail("a translation block needs a module (--sfx)");
    if (!settings_.sfxModule.empty() && !copyModule()) return false;
    uint16_t mainFlags = settings_.solid ? MainSolid : 0;
    if (encryption_.encryptsHeads()) mainFlags |= MainEncryptedHeads;
    Bytes main = buildMainHead(mainFlags, encryption_.encryptsHeads() ? encryption_.version() : 0);
    uint8_t signature[kSignatureSize];
    writeSignature(signature);
    if (!writeBytes(signature, sizeof signature) || !writeBytes(main.data(), main.size())) return false;
    summary_.bytesOut += sizeof signature + main.size();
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
    if (holdsSignature(module.data(), module.size()))
        return fail("module " + path + " already contains an archive signature");
    summary_.moduleSize = module.size();
    if (!settings_.messageBlock.empty() && !checkMessageBlock(module)) return false;
    return writeBytes(module.data(), module.size()) &&
           writeBytes(settings_.messageBlock.data(), settings_.messageBlock.size());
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
    return writeSubBlock("CMT", Bytes(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         0 /* ANSI text */, packDosTime(clampToDosRange(toLocalTime(settings_.commentTime, 0))));
}

bool ArchiveWriter::writeSubBlock(const char* name, const Bytes& subData, const uint8_t* data, size_t size,
                                  uint32_t attributes, uint32_t dosTime) {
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
    Bytes head;
    if (!buildEntryHead(f, head)) return fail(std::string("cannot build the ") + name + " head");
    if (!writeHead(head) || !writeBytes(body.data(), body.size())) return false;
    summary_.bytesOut += body.size();
    return true;
}

bool ArchiveWriter::writeHead(const Bytes& head) {
    Bytes written = encryption_.wrapHead(head);
    if (!writeBytes(written.data(), written.size())) return false;
    summary_.bytesOut += written.size();
    return true;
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
        if (!writeSubBlock(b.security ? "ACL" : "STM", b.streamName, b.data.data(), b.data.size(), 0, dosTime))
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
    if (out_ == nullptr) return fail("archive not open");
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
    Bytes head;
    if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
    if (!writeHead(head)) return false;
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
        Bytes head;
        if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
        ok = writeHead(head) && writeBytes(body->data(), body->size());
        if (ok) summary_.bytesOut += body->size();
    } else {
        ok = writeStoredStream(in, entry, f);
        std::fclose(in);
    }
    if (!ok) return false;
    summary_.files++;
    summary_.bytesIn += entry.size;
    if (settings_.progress != nullptr) settings_.progress->update(summary_.bytesIn);
    return true;
}

// Copies a file stored, in chunks: the head goes first with a zero CRC and is
// rewritten once the data has been read.
bool ArchiveWriter::writeStoredStream(FILE* in, const ScanEntry& entry, EntryFields& f) {
    AesEncryptor encryptor;
    const bool encrypted = encryption_.encryptsData();
    if (encrypted) {
        std::string error;
        if (!encryption_.beginEntry(f, encryptor, error)) return fail(error);
        f.packSize = paddedSize(entry.size);
    }
    Bytes head;
    if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
    off_t headPos = ftello(out_);
    if (headPos < 0) return fail(systemError("cannot write", archivePath_));
    if (!writeHead(head)) return false;

    // Whole cipher blocks in every chunk; the last one is padded.
    std::vector<uint8_t> chunk(kCopyChunk);
    uint32_t crc = 0xFFFFFFFF;
    uint64_t total = 0;
    errno = 0;
    for (;;) {
        // A chunk is filled whole unless the file ends: padding may only
        // follow the last one.
        size_t n = 0;
        while (n < kCopyChunk) {
            size_t got = std::fread(chunk.data() + n, 1, kCopyChunk - n, in);
            if (got == 0) break;
            n += got;
        }
        if (n == 0) break;
        total += n;
        if (total > entry.size) break;
        crc = crc32Update(crc, chunk.data(), n);
        size_t out = n;
        if (encrypted) {
            out = size_t(paddedSize(n));
            std::fill(chunk.begin() + n, chunk.begin() + out, 0);
            aesEncryptCbc(&encryptor, chunk.data(), out);
        }
        if (!writeBytes(chunk.data(), out)) return false;
        if (settings_.progress != nullptr) settings_.progress->update(summary_.bytesIn + total);
    }
    if (std::ferror(in) || total != entry.size) return fail(readError(in, entry.diskPath));

    f.dataCrc = ~crc;
    if (!buildEntryHead(f, head)) return fail("cannot build the head of " + entry.archiveName);
    const Bytes written = encryption_.wrapHead(head);
    if (fseeko(out_, headPos, SEEK_SET) != 0 || !writeBytes(written.data(), written.size()) ||
        fseeko(out_, 0, SEEK_END) != 0)
        return fail(systemError("cannot write", archivePath_));
    summary_.bytesOut += f.packSize;
    return true;
}

bool ArchiveWriter::finish() {
    if (out_ == nullptr) return fail("archive not open");
    if (!writeHead(buildEndHead())) return false;
    out_ = nullptr;
    std::string error;
    return temp_.commit(error) || fail(error);
}

bool mayReplaceArchive(const std::string& path, std::string& error) {
    struct stat st;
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
    std::vector<uint8_t> head(size_t(kMaxModuleSize) + kSignatureSize);
    size_t n = std::fread(head.data(), 1, head.size(), in);
    std::fclose(in);
    if (holdsSignature(head.data(), n)) return true;
    error = path + " exists and is not an archive; it is left as it is (choose another archive name)";
    return false;
}

}  // namespace zampack
