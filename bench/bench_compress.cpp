// Compression speed per level and the packed size of every corpus file
// against gzip -9 and xz -6. Corpus: bench/make-corpus.sh (default folder
// build/bench/corpus, or --corpus=DIR / KX_CORPUS).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "compressor.h"
#include "unpack/decompressor.h"
#include "bench_support.h"

namespace {

using benchsupport::MemoryIO;
using benchsupport::toolSize;

// One corpus entry: `name` sorts the table and labels its rows, `path` is handed to the external
// gzip and xz runs, and `data` holds the whole file in memory so that timing never touches the
// disk.
struct CorpusFile {
    std::string name, path;
    std::vector<uint8_t> data;
};

// Filled once by loadCorpus before any benchmark runs and sorted by name; BM_Compress and
// printRatioTable only read it.
std::vector<CorpusFile> corpus;

// Returns false when the folder cannot be opened or no file in it could be opened. Names starting
// with a dot, including "." and "..", are skipped, and files that fail to open are dropped without
// a message.
bool loadCorpus(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        CorpusFile f;
        f.name = e->d_name;
        f.path = dir + "/" + f.name;
        FILE* fp = std::fopen(f.path.c_str(), "rb");
        if (fp == nullptr) continue;
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) f.data.insert(f.data.end(), buf, buf + n);
        std::fclose(fp);
        corpus.push_back(std::move(f));
    }
    closedir(d);
    // Sorting by name makes the table order independent of the order readdir returns.
    std::sort(corpus.begin(), corpus.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
    return !corpus.empty();
}

// When compressFile fails, the raw size is returned and `packed` is left as it was (empty for
// printRatioTable), so a failure counts as stored rather than aborting the run.
size_t packedSize(const CorpusFile& f, int level, std::vector<uint8_t>* packed = nullptr) {
    Compressor c(CompressOptions{level, FilterAuto});
    std::vector<uint8_t> out;
    if (!c.compressFile(f.data.data(), f.data.size(), false, out)) return f.data.size();
    if (packed) *packed = out;
    return out.size();
}

// `keep` collects every written byte in io.output, so the whole decode is compared with the
// original; a failed window allocation reports a mismatch.
bool decodesBack(const CorpusFile& f, const std::vector<uint8_t>& packed) {
    MemoryIO io;
    io.input = &packed;
    io.keep = true;
    Decompressor d(&io);
    if (!d.allocateWindow()) return false;
    d.setUnpackedSize(f.data.size());
    d.decompress(29, false);
    return io.output == f.data;
}

// range(0) is the level. Each iteration packs the whole corpus: `total` adds the input bytes of
// every iteration, while `packed` keeps only the last iteration's sum.
void BM_Compress(benchmark::State& state) {
    const int level = int(state.range(0));
    size_t total = 0, packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const CorpusFile& f : corpus) packed += packedSize(f, level);
        total += [] {
            size_t n = 0;
            for (const CorpusFile& f : corpus) n += f.data.size();
            return n;
        }();
    }
    state.SetBytesProcessed(int64_t(total));
    state.counters["packed"] = double(packed);
}
// DenseRange(1, 5) registers levels 1 to 5, and Iterations(1) packs the corpus once per level, so
// each time is a single pass.
BENCHMARK(BM_Compress)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

void printRatioTable() {
    std::printf("\n%-14s %10s %10s %10s %10s %10s %s\n", "file", "size", "-m5", "gzip -9", "xz -6", "m5/gzip",
                "decoded");
    size_t sum = 0, sumM5 = 0, sumGz = 0, sumXz = 0;
    for (const CorpusFile& f : corpus) {
        std::vector<uint8_t> packed;
        size_t m5 = packedSize(f, 5, &packed);
        // An empty `packed` means compression failed and m5 is the raw size, so there is nothing
        // to decode.
        bool ok = packed.empty() || decodesBack(f, packed);
        size_t gz = toolSize("gzip -9 -c", f.path);
        size_t xz = toolSize("xz -6 -c", f.path);
        std::printf("%-14s %10zu %10zu %10zu %10zu %9.1f%% %s\n", f.name.c_str(), f.data.size(), m5, gz, xz,
                    gz ? 100.0 * double(m5) / double(gz) : 0.0, ok ? "ok" : "MISMATCH");
        sum += f.data.size();
        sumM5 += m5;
        sumGz += gz;
        sumXz += xz;
    }
    std::printf("%-14s %10zu %10zu %10zu %10zu %9.1f%%\n", "total", sum, sumM5, sumGz, sumXz,
                sumGz ? 100.0 * double(sumM5) / double(sumGz) : 0.0);
    // Integer form of sumM5 <= 0.9 × sumGz: with sumGz 1000, a sumM5 of 900 meets the goal and 901
    // does not.
    std::printf("goal: -m5 at least 10%% smaller than gzip -9 over the corpus: %s\n",
                sumM5 * 10 <= sumGz * 9 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = std::getenv("KX_CORPUS") ? std::getenv("KX_CORPUS") : "build/bench/corpus";
    bool table = true;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; i++) {
        // 9 is the length of "--corpus="; this flag overrides KX_CORPUS.
        if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            dir = argv[i] + 9;
        else if (std::strcmp(argv[i], "--no-table") == 0)
            table = false;
        else
            rest.push_back(argv[i]);
    }
    // The corpus is loaded before the benchmark library sees the arguments, and the program exits
    // with 1 if it is empty.
    if (!loadCorpus(dir)) {
        std::fprintf(stderr, "no corpus in %s (run bench/make-corpus.sh)\n", dir.c_str());
        return 1;
    }
    int n = int(rest.size());
    // `rest` holds argv[0] plus the arguments not consumed above, so the library never sees
    // --corpus= or --no-table.
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    // The table runs after the timings, so the gzip and xz processes do not disturb them.
    if (table) printRatioTable();
    return 0;
}
