// Pieces the benchmark programs share: reading a file, the packed size a
// system tool makes of a file, and packed input from / output to memory
// for the decoder (output counted, optionally checked by CRC or kept).
#pragma once
#include <algorithm>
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

// Size of a system tool's output for the file (0 if the tool is missing).
inline size_t toolSize(const std::string& command, const std::string& path) {
    std::string line = command + " < '" + path + "' | wc -c";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return 0;
    unsigned long long n = 0;
    if (std::fscanf(p, "%llu", &n) != 1) n = 0;
    pclose(p);
    return size_t(n);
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
