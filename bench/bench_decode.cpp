// Decoding throughput (MB/s of output) of our decoder beside zlib's inflate
// on the same files, each packed by its own best setting (zampack's
// compressor at level 5, zlib at level 9), with the packed ratio of both, and
// the decoder's memory for a solid stream; then 600 small pieces of the
// license texts, each packed on its own, where starting a stream (reading
// and building its tables) is most of the cost.
// Corpus: bench/make-corpus.sh (default folder build/bench/corpus from the
// current folder, or the KX_CORPUS variable); without it, the license texts
// and 4 MiB of /usr/bin/cmake stand in. Our streams are LZ only (PPM, which
// level 5 would try on text, has its own benchmark).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compressor.h"
#include "crypt/crc32.h"
#include "unpack/decompressor.h"
#include "bench_support.h"
#include "summary_line.h"

namespace {

using benchsupport::MemoryIO;
using benchsupport::listFolder;
using benchsupport::readFile;

struct Input {
    std::string name;
    std::vector<uint8_t> data;
    std::vector<uint8_t> ours;  // our packed stream
    std::vector<uint8_t> zlib;  // zlib level 9
};

std::vector<Input> inputs;

// Many small files, each packed on its own (as a non-solid installer of
// documentation holds them): here the cost of starting every stream counts,
// reading and building its tables above all.
struct SmallFiles {
    std::vector<std::vector<uint8_t>> data, ours, zlib;
    size_t total = 0;
};
SmallFiles smallFiles;
constexpr const char* kSmallFilesName = "600 small files";

void loadInputs() {
    const char* env = std::getenv("KX_CORPUS");
    std::string dir = env ? env : "build/bench/corpus";
    for (const std::string& name : listFolder(dir)) {
        Input in{name, readFile(dir + "/" + name), {}, {}};
        if (!in.data.empty()) inputs.push_back(std::move(in));
    }
    if (!inputs.empty()) return;
    Input text{"licenses.txt", {}, {}, {}};
    for (const std::string& name : listFolder("/usr/share/common-licenses")) {
        std::vector<uint8_t> b = readFile("/usr/share/common-licenses/" + name);
        text.data.insert(text.data.end(), b.begin(), b.end());
    }
    inputs.push_back(std::move(text));
    inputs.push_back(Input{"x86-64.elf", readFile("/usr/bin/cmake", 4 << 20), {}, {}});
}

// Packs `data` by our compressor (level 5, LZ only) into `ours` and by
// zlib (level 9) into `zlib`; false when either fails or our stream does
// not decode back to `data`, for then the figures would mean nothing.
bool packBoth(const std::vector<uint8_t>& data, const char* name, std::vector<uint8_t>& ours,
              std::vector<uint8_t>& zlib) {
    Compressor c(CompressOptions{5, FilterAuto, {}, true});
    if (!c.compressFile(data.data(), data.size(), false, ours)) return false;
    MemoryIO io;
    io.input = &ours;
    io.checkCrc = true;
    Decompressor d(&io);
    if (!d.allocateWindow()) return false;
    d.setUnpackedSize(data.size());
    d.decompress(29, false);
    if (io.written != data.size() || io.crc != crc32Update(0xFFFFFFFFu, data.data(), data.size())) {
        std::fprintf(stderr, "%s: our stream does not decode back; skipped\n", name);
        return false;
    }
    uLongf bound = compressBound(uLong(data.size()));
    zlib.resize(bound);
    if (compress2(zlib.data(), &bound, data.data(), uLong(data.size()), 9) != Z_OK) return false;
    zlib.resize(bound);
    return true;
}

// The i686 benchmark under Wine (bench/win) decodes the same streams:
// NAME.kx and NAME.zz in the folder KX_STREAMS names, if any.
void saveStreams(const std::string& name, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& zlib) {
    const char* dir = std::getenv("KX_STREAMS");
    if (dir == nullptr) return;
    for (auto [suffix, bytes] : {std::pair{".kx", &ours}, std::pair{".zz", &zlib}})
        if (FILE* f = std::fopen((std::string(dir) + "/" + name + suffix).c_str(), "wb")) {
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
        }
}

bool pack(Input& in) {
    if (!packBoth(in.data, in.name.c_str(), in.ours, in.zlib)) return false;
    saveStreams(in.name, in.ours, in.zlib);
    return true;
}

// Packs 600 pieces of the license texts each on its own, checks that each
// decodes back, and saves the streams for the i686 benchmark.
bool packSmallFiles() {
    const Input* text = nullptr;
    for (const Input& in : inputs)
        if (in.name == "licenses.txt") text = &in;
    if (text == nullptr) return false;
    SmallFiles& s = smallFiles;
    std::vector<uint8_t> framedOurs, framedZlib;
    for (const benchsupport::Piece& p : benchsupport::smallFilePieces(text->data.size())) {
        std::vector<uint8_t> piece(text->data.begin() + long(p.offset), text->data.begin() + long(p.offset + p.size));
        std::vector<uint8_t> ours, zlib;
        if (!packBoth(piece, kSmallFilesName, ours, zlib)) return false;
        benchsupport::appendFramed(framedOurs, ours, piece.size());
        benchsupport::appendFramed(framedZlib, zlib, piece.size());
        s.total += piece.size();
        s.data.push_back(std::move(piece));
        s.ours.push_back(std::move(ours));
        s.zlib.push_back(std::move(zlib));
    }
    saveStreams("small-files", framedOurs, framedZlib);
    return true;
}

void BM_DecodeOursSmallFiles(benchmark::State& state) {
    MemoryIO io;
    Decompressor d(&io);
    if (!d.allocateWindow()) {
        state.SkipWithError("no memory");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < smallFiles.ours.size(); i++) {
            io.input = &smallFiles.ours[i];
            io.pos = 0;
            d.setUnpackedSize(smallFiles.data[i].size());
            d.decompress(29, false);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(smallFiles.total));
}

void BM_InflateZlibSmallFiles(benchmark::State& state) {
    std::vector<uint8_t> out(2000);
    for (auto _ : state) {
        for (size_t i = 0; i < smallFiles.zlib.size(); i++) {
            uLongf size = uLongf(out.size());
            if (uncompress(out.data(), &size, smallFiles.zlib[i].data(), uLong(smallFiles.zlib[i].size())) != Z_OK) {
                state.SkipWithError("inflate failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(smallFiles.total));
}

void BM_DecodeOurs(benchmark::State& state, const Input* in) {
    MemoryIO io;
    io.input = &in->ours;
    Decompressor d(&io);
    if (!d.allocateWindow()) {
        state.SkipWithError("no memory");
        return;
    }
    for (auto _ : state) {
        io.pos = 0;
        d.setUnpackedSize(in->data.size());
        d.decompress(29, false);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->data.size()));
    state.counters["ratio"] = double(in->ours.size()) / double(in->data.size());
}

void BM_InflateZlib(benchmark::State& state, const Input* in) {
    std::vector<uint8_t> out(in->data.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, in->zlib.data(), uLong(in->zlib.size())) != Z_OK) {
            state.SkipWithError("inflate failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->data.size()));
    state.counters["ratio"] = double(in->zlib.size()) / double(in->data.size());
}

// All inputs as one solid stream: the memory the decoder holds while doing
// it (window, input buffer, tables, filter machine).
void BM_SolidStreamMemory(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> files;
    Compressor c(CompressOptions{5, FilterAuto, {}, true});
    size_t total = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
        std::vector<uint8_t> packed;
        if (!c.compressFile(inputs[i].data.data(), inputs[i].data.size(), i > 0, packed)) {
            state.SkipWithError("compressor failed");
            return;
        }
        files.push_back(std::move(packed));
        total += inputs[i].data.size();
    }
    MemoryIO io;
    Decompressor d(&io);
    if (!d.allocateWindow()) {
        state.SkipWithError("no memory");
        return;
    }
    size_t peak = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < files.size(); i++) {
            io.input = &files[i];
            io.pos = 0;
            d.setUnpackedSize(inputs[i].data.size());
            d.decompress(29, i > 0);
            peak = std::max(peak, d.memoryInUse());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["peak_bytes"] = double(peak);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    loadInputs();
    for (Input& in : inputs) {
        if (!pack(in)) continue;
        benchmark::RegisterBenchmark(("decode_ours/" + in.name).c_str(), BM_DecodeOurs, &in)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("inflate_zlib/" + in.name).c_str(), BM_InflateZlib, &in)->Unit(benchmark::kMillisecond);
    }
    if (packSmallFiles()) {
        benchmark::RegisterBenchmark((std::string("decode_ours/") + kSmallFilesName).c_str(), BM_DecodeOursSmallFiles)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("inflate_zlib/") + kSmallFilesName).c_str(), BM_InflateZlibSmallFiles)
            ->Unit(benchmark::kMillisecond);
    }
    if (!inputs.empty()) benchmark::RegisterBenchmark("solid_stream_memory", BM_SolidStreamMemory)->Unit(benchmark::kMillisecond);
    benchsupport::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::vector<std::string> names;
    for (const Input& in : inputs) names.push_back(in.name);
    names.push_back(kSmallFilesName);
    for (const std::string& name : names) {
        double ours = reporter.megabytes("decode_ours/" + name);
        double zlib = reporter.megabytes("inflate_zlib/" + name);
        if (ours > 0 && zlib > 0)
            printSummaryLine("native", ("LZ decode " + name).c_str(), ours, "zlib inflate", zlib, "MB/s");
    }
    return 0;
}
