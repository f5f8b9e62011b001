// CRC-32 speed: the module's crc32Update (one 1 KiB table, two words per
// eight bytes) against zlib's crc32 on the same 64 MiB buffer. Prints the
// usual table, then one line with both speeds and their ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "crypt/crc32.h"

namespace {

const size_t kBufferSize = 64u << 20;

const std::vector<uint8_t>& buffer() {
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kBufferSize);
        uint32_t x = 0x12345678u;
        for (uint8_t& b : d) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        return d;
    }();
    return data;
}

void BM_crc32Update(benchmark::State& state) {
    const std::vector<uint8_t>& data = buffer();
    initCrcTable();
    for (auto _ : state) {
        uint32_t crc = ~crc32Update(0xFFFFFFFFu, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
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

// Shows the runs as usual and keeps each benchmark's bytes per second.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ours = reporter.rates.find("BM_crc32Update");
    auto zlib = reporter.rates.find("BM_zlibCrc32");
    if (ours != reporter.rates.end() && zlib != reporter.rates.end() && zlib->second > 0) {
        double mbOurs = ours->second / 1e6;
        double mbZlib = zlib->second / 1e6;
        std::printf("crc32Update %.0f MB/s, zlib %.0f MB/s, ratio %.2f\n", mbOurs, mbZlib, mbOurs / mbZlib);
    }
    return 0;
}
