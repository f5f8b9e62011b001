// Pieces the benchmark programs share: a buffer of reproducible noise, a
// console reporter that also keeps each benchmark's rate and time per run for
// the summary lines the programs print at the end, the packed size a system
// tool makes of a file; and from bench_io.h reading a file and the decoder's
// memory input and output.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_io.h"

namespace benchsupport {

// size bytes of xorshift noise (the same on every run).
inline std::vector<uint8_t> noise(size_t size) {
    std::vector<uint8_t> d(size);
    uint32_t x = 0x12345678u;
    for (uint8_t& b : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return d;
}

// Shows the runs as usual and keeps each benchmark's bytes per second and
// real time per iteration (the median when repetitions are asked for).
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.run_name.str()] = it->second.value;
            seconds[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    // Megabytes per second, 0 when the benchmark did not run.
    double megabytes(const std::string& name) const {
        auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second / 1e6;
    }
    // Milliseconds per iteration, 0 when the benchmark did not run.
    double milliseconds(const std::string& name) const {
        auto it = seconds.find(name);
        return it == seconds.end() ? 0.0 : it->second * 1e3;
    }

private:
    std::map<std::string, double> rates, seconds;
};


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

}  // namespace benchsupport
