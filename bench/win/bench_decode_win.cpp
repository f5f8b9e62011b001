// Decoding throughput of the decoder as the module builds it (i686, -Os),
// beside zlib's inflate built for the same target, run under Wine by
// scripts/bench. The packed streams come from the native bench_decode
// (KX_STREAMS): NAME.kx is our LZ stream and NAME.zz zlib's of the corpus
// file NAME; small-files.kx and .zz hold 600 small pieces of the license
// texts, each packed on its own. Usage: bench_decode_win CORPUS STREAMS [NAME]
// Each figure is the median of five runs of at least 0.3 s of thread time,
// ours and zlib's taking turns.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_io.h"
#include "../summary_line.h"
#include "crypt/crc32.h"
#include "unpack/decompressor.h"

namespace {

using benchsupport::MemoryIO;
using benchsupport::readFile;

double threadSeconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto value = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime); };
    return (value(kernel) + value(user)) * 1e-7;
}

// MB/s of `size` output bytes per call of `once`, over one run of at least
// 0.3 s of thread time.
template <class F>
double oneRate(size_t size, F once) {
    int calls = 0;
    double start = threadSeconds(), spent = 0;
    do {
        once();
        calls++;
        spent = threadSeconds() - start;
    } while (spent < 0.3);
    return double(size) * calls / spent / 1e6;
}

// The medians of five runs of each decoder, which take turns run by run, so
// that a slow phase of the machine weighs on both alike.
struct Rates {
    double ours, zlib;
};
template <class Ours, class Zlib>
Rates rates(size_t size, Ours ours, Zlib zlib) {
    double o[5], z[5];
    for (int i = 0; i < 5; i++) {
        o[i] = oneRate(size, ours);
        z[i] = oneRate(size, zlib);
    }
    std::sort(o, o + 5);
    std::sort(z, z + 5);
    return {o[2], z[2]};
}

// One line for the reader and one for the summary of make bench.
void report(const char* name, Rates r) {
    std::printf("decode_ours/%-14s %8.1f MB/s   inflate_zlib %8.1f MB/s   ratio %.2f\n", name, r.ours, r.zlib,
                r.ours / r.zlib);
    printSummaryLine("i686", (std::string("LZ decode ") + name).c_str(), r.ours, "zlib inflate", r.zlib, "MB/s");
}

// The 600 small pieces of the license texts, each packed on its own
// (small-files.kx and .zz, framed), decoded one after another by one decoder.
int smallFiles(const char* corpus, const char* streams) {
    const char* name = "600 small files";
    std::vector<uint8_t> text = readFile(std::string(corpus) + "/licenses.txt");
    std::vector<benchsupport::FramedStream> ours = benchsupport::readFramed(readFile(std::string(streams) + "/small-files.kx"));
    std::vector<benchsupport::FramedStream> zlib = benchsupport::readFramed(readFile(std::string(streams) + "/small-files.zz"));
    std::vector<benchsupport::Piece> pieces = benchsupport::smallFilePieces(text.size());
    if (pieces.empty() || ours.size() != pieces.size() || zlib.size() != pieces.size()) return 0;
    MemoryIO io;
    Decompressor d(&io);
    if (!d.allocateWindow()) return 8;
    size_t total = 0;
    std::vector<uint8_t> out(2000);
    for (size_t i = 0; i < pieces.size(); i++) {
        const uint8_t* want = text.data() + pieces[i].offset;
        io.input = &ours[i].bytes;
        io.pos = io.written = 0;
        io.crc = 0xFFFFFFFFu;
        io.checkCrc = true;
        d.setUnpackedSize(pieces[i].size);
        d.decompress(29, false);
        uLongf outSize = uLongf(out.size());
        bool zlibOk = uncompress(out.data(), &outSize, zlib[i].bytes.data(), uLong(zlib[i].bytes.size())) == Z_OK &&
                      outSize == pieces[i].size && std::memcmp(out.data(), want, outSize) == 0;
        if (io.written != pieces[i].size || io.crc != crc32Update(0xFFFFFFFFu, want, pieces[i].size) || !zlibOk) {
            std::printf("%s: a stream does not decode back; skipped\n", name);
            return 1;
        }
        total += pieces[i].size;
    }
    io.checkCrc = false;
    Rates r = rates(
        total,
        [&]() {
            for (size_t i = 0; i < pieces.size(); i++) {
                io.input = &ours[i].bytes;
                io.pos = 0;
                d.setUnpackedSize(pieces[i].size);
                d.decompress(29, false);
            }
        },
        [&]() {
            for (size_t i = 0; i < pieces.size(); i++) {
                uLongf size = uLongf(out.size());
                uncompress(out.data(), &size, zlib[i].bytes.data(), uLong(zlib[i].bytes.size()));
            }
        });
    report(name, r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_decode_win CORPUS STREAMS [NAME]\n");
        return 2;
    }
    const char* names[] = {"licenses.txt", "headers.h", "x86-64.elf", "x86-pe.dll", "picture.bmp", "picture32.bmp", "tone.wav"};
    int status = 0;
    const char* only = argc > 3 ? argv[3] : nullptr;  // one file (or "small") while tuning
    for (const char* name : names) {
        if (only != nullptr && std::strcmp(only, name) != 0) continue;
        std::vector<uint8_t> data = readFile(std::string(argv[1]) + "/" + name);
        std::vector<uint8_t> ours = readFile(std::string(argv[2]) + "/" + name + ".kx");
        std::vector<uint8_t> zlib = readFile(std::string(argv[2]) + "/" + name + ".zz");
        if (data.empty() || ours.empty() || zlib.empty()) continue;
        MemoryIO io;
        io.input = &ours;
        Decompressor d(&io);
        if (!d.allocateWindow()) return 8;
        io.checkCrc = true;
        d.setUnpackedSize(data.size());
        d.decompress(29, false);
        std::vector<uint8_t> out(data.size());
        uLongf outSize = uLongf(out.size());
        bool zlibOk = uncompress(out.data(), &outSize, zlib.data(), uLong(zlib.size())) == Z_OK && out == data;
        if (io.crc != crc32Update(0xFFFFFFFFu, data.data(), data.size()) || !zlibOk) {
            std::printf("%s: a stream does not decode back; skipped\n", name);
            status = 1;
            continue;
        }
        io.checkCrc = false;
        Rates r = rates(
            data.size(),
            [&]() {
                io.pos = 0;
                d.setUnpackedSize(data.size());
                d.decompress(29, false);
            },
            [&]() {
                uLongf size = uLongf(out.size());
                uncompress(out.data(), &size, zlib.data(), uLong(zlib.size()));
            });
        report(name, r);
    }
    if ((only == nullptr || std::strcmp(only, "small") == 0) && smallFiles(argv[1], argv[2]) != 0) status = 1;
    return status;
}
