// CRC-32 speed: the module's crc32Update on its table path (one 1 KiB table,
// two words per eight bytes) and on the path it picks for this processor
// (carry-less folding where available), against zlib's crc32 on the same
// 64 MiB buffer. Prints the usual table, then the speeds and their ratios.
// The short-buffer runs show where folding starts to pay.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "summary_line.h"
#include "crypt/crc32.h"

namespace {

const size_t kBufferSize = 64u << 20;

const std::vector<uint8_t>& buffer() {
    static std::vector<uint8_t> data = benchsupport::noise(kBufferSize);
    return data;
}

// Sums the first size bytes of the buffer with crc32Update, on the table
// path when generic is set.
void runOurs(benchmark::State& state, bool generic, size_t size) {
    const std::vector<uint8_t>& data = buffer();
    initCrcTable();
    crc32ForceGeneric(generic);
    for (auto _ : state) {
        uint32_t crc = ~crc32Update(0xFFFFFFFFu, data.data(), size);
        benchmark::DoNotOptimize(crc);
    }
    crc32ForceGeneric(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_crc32Table(benchmark::State& state) { runOurs(state, true, kBufferSize); }
BENCHMARK(BM_crc32Table)->Unit(benchmark::kMillisecond);

void BM_crc32Update(benchmark::State& state) { runOurs(state, false, kBufferSize); }
BENCHMARK(BM_crc32Update)->Unit(benchmark::kMillisecond);

void BM_zlibCrc32(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    for (auto _ : state) {
        uLong crc = crc32(0L, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_zlibCrc32)->Unit(benchmark::kMillisecond);

// Short inputs (block headers, filter code, small files).
void BM_crc32TableShort(benchmark::State& state) { runOurs(state, true, static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_crc32TableShort)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);

void BM_crc32UpdateShort(benchmark::State& state) { runOurs(state, false, static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_crc32UpdateShort)->Arg(16)->Arg(64)->Arg(256)->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double table = reporter.megabytes("BM_crc32Table");
    const double ours = reporter.megabytes("BM_crc32Update");
    const double zlib = reporter.megabytes("BM_zlibCrc32");
    if (zlib > 0) {
        if (ours > 0)
            printSummaryLine("native", "CRC-32", ours, "zlib crc32", zlib, "MB/s");
        if (table > 0)
            printSummaryLine("native", "CRC-32 table path", table, "zlib crc32", zlib, "MB/s");
    }
    return 0;
}
