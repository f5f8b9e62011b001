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
