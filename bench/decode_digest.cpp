// Prints one line per decoding case: the case name, the bytes handed on, the
// decoder's own byte count and the CRC32 of the output. Built from two trees
// (say the current one and the branch a decoder change started from), the two
// outputs must be identical: the decoder is then byte-exact on everything
// here, also on damaged streams and on input that arrives in small pieces.
// Cases: each corpus file (bench/make-corpus.sh; KX_CORPUS or the first
// argument) packed at levels 1 to 5 with every filter choice, decoded whole,
// fed in pieces of 1 to 97 bytes, and as damaged copies (bit flips, cut
// short, a run of bytes overwritten, fixed seeds); and per level the whole
// corpus as one solid stream, also with a damaged file in the middle.
// Usage: decode_digest [CORPUS] [--quick]   (--quick: levels 1, 3 and 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_io.h"
#include "compressor.h"
#include "crypt/crc32.h"
#include "unpack/decompressor.h"

namespace {

using benchsupport::listFolder;
using benchsupport::readFile;

// Packed input from memory, optionally in pieces of varying size; output
// counted with its CRC.
class DigestIO : public UnpackIO {
public:
    const std::vector<uint8_t>* input = nullptr;
    size_t pos = 0;
    uint32_t pieceSeed = 0;  // 0: whole requests
    size_t written = 0;
    uint32_t crc = 0xFFFFFFFFu;
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(size_t(count), input->size() - pos);
        if (pieceSeed != 0) {
            pieceSeed = pieceSeed * 1103515245u + 12345u;
            n = std::min(n, size_t((pieceSeed >> 16) % 97 + 1));
        }
        if (n > 0) std::memcpy(buffer, input->data() + pos, n);
        pos += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t size) override {
        crc = crc32Update(crc, data, size);
        written += size;
    }
};

struct File {
    std::string name;
    std::vector<uint8_t> data;
};

void report(const std::string& name, const DigestIO& io, const Decompressor& d) {
    std::printf("%s %zu %llu %08x\n", name.c_str(), io.written, (unsigned long long)d.bytesWritten(), ~io.crc);
}

// One file through a fresh decoder.
void decodeOnce(const std::string& name, const std::vector<uint8_t>& packed, size_t size, uint32_t pieceSeed) {
    DigestIO io;
    io.input = &packed;
    io.pieceSeed = pieceSeed;
    Decompressor d(&io);
    if (!d.allocateWindow()) return;
    d.setUnpackedSize(size);
    d.decompress(29, false);
    report(name, io, d);
}

// Damaged copies of a packed stream, the same for every build.
std::vector<std::vector<uint8_t>> damagedCopies(const std::vector<uint8_t>& packed, uint32_t seed) {
    std::vector<std::vector<uint8_t>> out;
    uint32_t x = seed | 1;
    auto rnd = [&]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    if (packed.empty()) return out;
    for (int k = 0; k < 6; k++) {  // one to four flipped bits
        std::vector<uint8_t> c = packed;
        for (uint32_t f = 0, n = rnd() % 4 + 1; f < n; f++) c[rnd() % c.size()] ^= uint8_t(1u << (rnd() % 8));
        out.push_back(std::move(c));
    }
    for (int k = 0; k < 3; k++) {  // cut short
        std::vector<uint8_t> c(packed.begin(), packed.begin() + rnd() % packed.size());
        out.push_back(std::move(c));
    }
    {  // a run of bytes overwritten with noise
        std::vector<uint8_t> c = packed;
        size_t at = rnd() % c.size();
        for (size_t i = at; i < c.size() && i < at + 64; i++) c[i] = uint8_t(rnd());
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = std::getenv("KX_CORPUS") ? std::getenv("KX_CORPUS") : "build/bench/corpus";
    bool quick = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            dir = argv[i];
    }
    std::vector<File> files;
    for (const std::string& name : listFolder(dir)) {
        File f{name, readFile(dir + "/" + name)};
        if (!f.data.empty()) files.push_back(std::move(f));
    }
    if (files.empty()) {
        std::fprintf(stderr, "no corpus in %s (bench/make-corpus.sh makes one)\n", dir.c_str());
        return 1;
    }
    const char* filterNames[] = {"auto", "none", "e8", "delta", "rgb", "audio"};
    const int filterChoices[] = {FilterAuto, FilterNone, FilterE8, FilterDelta, FilterRgb, FilterAudio};
    uint32_t seed = 1;
    for (int level = 1; level <= 5; level++) {
        if (quick && level % 2 == 0) continue;
        for (const File& f : files) {
            for (int k = 0; k < 6; k++) {
                std::string name = f.name + "/m" + std::to_string(level) + "/" + filterNames[k];
                std::vector<uint8_t> packed;
                Compressor c(CompressOptions{level, filterChoices[k], {}, false});
                if (!c.compressFile(f.data.data(), f.data.size(), false, packed)) {
                    std::printf("%s stored\n", name.c_str());
                    continue;
                }
                decodeOnce(name, packed, f.data.size(), 0);
                decodeOnce(name + "/pieces", packed, f.data.size(), seed++);
                int n = 0;
                for (const std::vector<uint8_t>& copy : damagedCopies(packed, seed++))
                    decodeOnce(name + "/damaged" + std::to_string(n++), copy, f.data.size(), 0);
            }
        }
        // The whole corpus as one solid stream, whole and with the middle
        // file damaged (the files after it continue from a broken state).
        std::vector<std::vector<uint8_t>> packed(files.size());
        Compressor c(CompressOptions{level, FilterAuto, {}, false});
        bool ok = true;
        for (size_t i = 0; i < files.size() && ok; i++)
            ok = c.compressFile(files[i].data.data(), files[i].data.size(), i > 0, packed[i]);
        if (!ok) continue;
        for (int damaged = 0; damaged < 2; damaged++) {
            DigestIO io;
            Decompressor d(&io);
            if (!d.allocateWindow()) return 8;
            for (size_t i = 0; i < files.size(); i++) {
                std::vector<uint8_t> input = packed[i];
                if (damaged && i == files.size() / 2) input = damagedCopies(input, 99)[0];
                io.input = &input;
                io.pos = 0;
                io.written = 0;
                io.crc = 0xFFFFFFFFu;
                d.setUnpackedSize(files[i].data.size());
                d.decompress(29, i > 0);
                report("solid/m" + std::to_string(level) + (damaged ? "/damaged/" : "/") + files[i].name, io, d);
            }
        }
    }
    return 0;
}
