// Scratch folders and a byte-level archive walker for the zampack tests. The
// walker reads the fields at their fixed offsets itself, so it checks the
// writer instead of repeating its code.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "crypt/crc32.h"
#include "file_scan.h"

namespace zptest {

using Bytes = std::vector<uint8_t>;

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the XXXXXX. On failure path_ stays empty, and the destructor's
        // removeTree then finds nothing to remove.
        char pattern[] = "/tmp/zampack_test_XXXXXX";
        char* p = mkdtemp(pattern);
        path_ = p ? p : "";
    }
    ~TempDir() { removeTree(path_); }
    const std::string& path() const { return path_; }
    // Joins a name under the folder without creating anything.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    static void removeTree(const std::string& path) {
        struct stat st;
        // lstat does not follow links, so a symbolic link is unlinked rather than its target being
        // removed.
        if (lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            // Restores owner access first so that folders a test made read-only can be listed and
            // emptied.
            chmod(path.c_str(), 0700);
            if (DIR* d = opendir(path.c_str())) {
                while (struct dirent* e = readdir(d)) {
                    // Skipping . and .. keeps the recursion inside the tree.
                    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                        removeTree(path + "/" + e->d_name);
                }
                closedir(d);
            }
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

private:
    std::string path_;
};

inline bool writeFile(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose runs even after a short write. The result is true only when every byte was written
    // and the close succeeded.
    return std::fclose(f) == 0 && ok;
}

inline Bytes readFile(const std::string& path) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

inline bool exists(const std::string& path) {
    struct stat st;
    // Uses lstat, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

inline uint32_t crcOf(const uint8_t* p, size_t n) {
    initCrcTable();
    // The table is built before use; the register starts at all ones and the result is inverted.
    return ~crc32Update(0xFFFFFFFF, p, n);
}

struct Block {
    size_t pos = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint16_t headSize = 0;
    // True when the low 16 bits of the CRC over the head from offset 2 equal the stored first two
    // bytes.
    bool crcOk = false;
    // file blocks and sub-blocks
    uint64_t packSize = 0, unpSize = 0;
    uint8_t hostOs = 0, unpVersion = 0, method = 0;
    uint32_t dataCrc = 0, dosTime = 0, attributes = 0;
    std::string name;
    Bytes afterName;  // extended times
    Bytes data;
};

inline uint32_t le16(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
inline uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Walks the blocks of the archive starting at `start` (the signature).
// Stops after the end block; `ok` is false when the chain is broken.
inline std::vector<Block> walkArchive(const Bytes& file, size_t start, bool& ok) {
    std::vector<Block> blocks;
    static const uint8_t sig[7] = {'Z', 'a', 'm', '!', 0x1A, 0x07, 0x00};
    // The chain starts right after the 7-byte signature. Without the signature, ok is false and no
    // blocks are returned.
    ok = file.size() >= start + 7 && std::memcmp(file.data() + start, sig, 7) == 0;
    size_t pos = start + 7;
    while (ok) {
        // Every head has at least the 7 common bytes: the check field, type, flags and head size.
        if (pos + 7 > file.size()) {
            ok = false;
            break;
        }
        Block b;
        b.pos = pos;
        b.type = file[pos + 2];
        b.flags = uint16_t(le16(file, pos + 3));
        b.headSize = uint16_t(le16(file, pos + 5));
        if (b.headSize < 7 || pos + b.headSize > file.size()) {
            ok = false;
            break;
        }
        b.crcOk = (crcOf(file.data() + pos + 2, b.headSize - 2) & 0xFFFF) == le16(file, pos);
        size_t next = pos + b.headSize;
        // File heads (0x74) and sub-blocks (0x7A) carry fixed fields from offset 7 to 31, with
        // their data following the head.
        if (b.type == 0x74 || b.type == 0x7A) {
            b.packSize = le32(file, pos + 7);
            b.unpSize = le32(file, pos + 11);
            b.hostOs = file[pos + 15];
            b.dataCrc = le32(file, pos + 16);
            b.dosTime = le32(file, pos + 20);
            b.unpVersion = file[pos + 24];
            b.method = file[pos + 25];
            size_t nameSize = le16(file, pos + 26);
            b.attributes = le32(file, pos + 28);
            size_t at = pos + 32;
            // Flag 0x0100 adds the high halves of both sizes, which moves the name from offset 32
            // to 40.
            if (b.flags & 0x0100) {
                b.packSize |= uint64_t(le32(file, at)) << 32;
                b.unpSize |= uint64_t(le32(file, at + 4)) << 32;
                at += 8;
            }
            b.name.assign(file.begin() + at, file.begin() + at + nameSize);
            // afterName is whatever the head holds past the name; for example, a 41-byte head with
            // a 9-byte name leaves it empty.
            b.afterName.assign(file.begin() + at + nameSize, file.begin() + pos + b.headSize);
            if (next + b.packSize > file.size()) {
                ok = false;
                break;
            }
            b.data.assign(file.begin() + next, file.begin() + next + b.packSize);
            next += b.packSize;
        }
        blocks.push_back(b);
        pos = next;
        // The end block must finish at the last byte of the file, so trailing bytes count as a
        // broken chain.
        if (b.type == 0x7B) {
            ok = pos == file.size();
            break;
        }
    }
    return blocks;
}

// Scans `inputs` and writes them into `archive`; false when any step fails
// (the writer's message then in *error).
inline bool buildArchive(const std::vector<std::string>& inputs, const zampack::WriteSettings& settings,
                         const std::string& archive, std::string* error = nullptr) {
    zampack::ScanResult scan;
    std::string scanError;
    if (!zampack::scanInputs(inputs, scan, scanError)) {
        if (error) *error = scanError;
        return false;
    }
    zampack::ArchiveWriter writer(settings);
    bool ok = writer.begin(archive);
    // Adding stops at the first entry that fails, and finish runs only when every add succeeded.
    for (size_t i = 0; ok && i < scan.entries.size(); i++) ok = writer.add(scan.entries[i]);
    ok = ok && writer.finish();
    // error receives writer.error() whether or not the steps succeeded.
    if (error) *error = writer.error();
    return ok;
}

}  // namespace zptest
