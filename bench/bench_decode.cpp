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

bool pack(Input& in) {
    Compressor c(CompressOptions{5, FilterAuto, {}, true});
    if (!c.compressFile(in.data.data(), in.data.size(), false, in.ours)) return false;
    // The packed stream must decode to the input, or the figures mean nothing.
    MemoryIO io;
    io.input = &in.ours;
    io.checkCrc = true;
    Decompressor d(&io);
    if (!d.allocateWindow()) return false;
    d.setUnpackedSize(in.data.size());
    d.decompress(29, false);
    uint32_t want = crc32Update(0xFFFFFFFFu, in.data.data(), in.data.size());
    if (io.written != in.data.size() || io.crc != want) {
        std::fprintf(stderr, "%s: our stream does not decode back; skipped\n", in.name.c_str());
        return false;
    }
    uLongf bound = compressBound(uLong(in.data.size()));
    in.zlib.resize(bound);
    if (compress2(in.zlib.data(), &bound, in.data.data(), uLong(in.data.size()), 9) != Z_OK) return false;
    in.zlib.resize(bound);
    // The i686 benchmark under Wine (bench/win) decodes the same streams.
    if (const char* dir = std::getenv("KX_STREAMS")) {
        auto save = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        };
        save(std::string(dir) + "/" + in.name + ".kx", in.ours);
        save(std::string(dir) + "/" + in.name + ".zz", in.zlib);
    }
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
    MemoryIO io;
    io.checkCrc = true;
    Decompressor d(&io);
    if (!d.allocateWindow()) return false;
    std::vector<uint8_t> framedOurs, framedZlib;
    for (const benchsupport::Piece& p : benchsupport::smallFilePieces(text->data.size())) {
        std::vector<uint8_t> piece(text->data.begin() + long(p.offset), text->data.begin() + long(p.offset + p.size));
        std::vector<uint8_t> ours, zlib(compressBound(uLong(piece.size())));
        Compressor c(CompressOptions{5, FilterAuto, {}, true});
        uLongf zsize = uLongf(zlib.size());
        if (!c.compressFile(piece.data(), piece.size(), false, ours) ||
            compress2(zlib.data(), &zsize, piece.data(), uLong(piece.size()), 9) != Z_OK)
            return false;
        zlib.resize(zsize);
        io.input = &ours;
        io.pos = io.written = 0;
        io.crc = 0xFFFFFFFFu;
        d.setUnpackedSize(piece.size());
        d.decompress(29, false);
        if (io.written != piece.size() || io.crc != crc32Update(0xFFFFFFFFu, piece.data(), piece.size())) {
            std::fprintf(stderr, "%s: a stream does not decode back; skipped\n", kSmallFilesName);
            return false;
        }
        benchsupport::appendFramed(framedOurs, ours, piece.size());
        benchsupport::appendFramed(framedZlib, zlib, piece.size());
        s.total += piece.size();
        s.data.push_back(std::move(piece));
        s.ours.push_back(std::move(ours));
        s.zlib.push_back(std::move(zlib));
    }
    if (const char* dir = std::getenv("KX_STREAMS")) {
        for (auto [suffix, bytes] : {std::pair{".kx", &framedOurs}, std::pair{".zz", &framedZlib}})
            if (FILE* f = std::fopen((std::string(dir) + "/small-files" + suffix).c_str(), "wb")) {
                std::fwrite(bytes->data(), 1, bytes->size(), f);
                std::fclose(f);
            }
    }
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
