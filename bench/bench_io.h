// Reading a file, the names in a folder, and packed input from / output to
// memory for the decoder (output counted, optionally checked by CRC or
// kept). Without the benchmark library, so that the i686 benchmark under
// Wine (bench/win) uses it too.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "unpack/unpack_io.h"

namespace benchsupport {

inline std::vector<uint8_t> readFile(const std::string& path, size_t limit = size_t(-1)) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t buf[65536];
    size_t n;
    while (out.size() < limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    if (out.size() > limit) out.resize(limit);
    return out;
}

// The names in a folder (without those starting with a dot), sorted.
inline std::vector<std::string> listFolder(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Many small files, as an installer of documentation holds them: 600 pieces
// of 200 to 1999 bytes cut from `text` (at least 2 KB) by a fixed rule, the
// one of the small-files payload of scripts/bench-installers.
struct Piece {
    size_t offset, size;
};
inline std::vector<Piece> smallFilePieces(size_t textSize) {
    std::vector<Piece> pieces;
    if (textSize < 2000) return pieces;
    for (size_t i = 1; i <= 600; i++)
        pieces.push_back(Piece{(i * 997) % (textSize - 2000), 200 + (i * 37) % 1800});
    return pieces;
}

// Streams of separately packed pieces in one file: each is its unpacked and
// packed size (little-endian 32-bit) and then its bytes.
inline void appendFramed(std::vector<uint8_t>& out, const std::vector<uint8_t>& stream, size_t unpackedSize) {
    for (uint32_t v : {uint32_t(unpackedSize), uint32_t(stream.size())})
        for (int k = 0; k < 4; k++) out.push_back(uint8_t(v >> (8 * k)));
    out.insert(out.end(), stream.begin(), stream.end());
}
struct FramedStream {
    size_t unpackedSize;
    std::vector<uint8_t> bytes;
};
inline std::vector<FramedStream> readFramed(const std::vector<uint8_t>& in) {
    std::vector<FramedStream> streams;
    auto le32 = [&](size_t at) {
        return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
    };
    for (size_t at = 0; at + 8 <= in.size();) {
        size_t unpacked = le32(at), packed = le32(at + 4);
        at += 8;
        if (packed > in.size() - at) break;
        streams.push_back(FramedStream{unpacked, std::vector<uint8_t>(in.begin() + long(at), in.begin() + long(at + packed))});
        at += packed;
    }
    return streams;
}

class MemoryIO : public UnpackIO {
public:
    const std::vector<uint8_t>* input = nullptr;
    size_t pos = 0;
    size_t written = 0;
    uint32_t crc = 0xFFFFFFFFu;
    bool checkCrc = false;
    bool keep = false;  // collect the output in `output`
    std::vector<uint8_t> output;
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(size_t(count), input->size() - pos);
        if (n > 0) std::memcpy(buffer, input->data() + pos, n);
        pos += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t size) override {
        if (checkCrc) crc = crc32Update(crc, data, size);
        if (keep) output.insert(output.end(), data, data + size);
        written += size;
    }
};

}  // namespace benchsupport
