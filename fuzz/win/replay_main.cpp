// A main for a fuzz target built without libFuzzer for 32-bit Windows, with
// the module's code as the module builds it (tests/e2e/test_hostile_i686.sh
// runs it under Wine): every file of the folders or files given goes to the
// target's LLVMFuzzerTestOneInput, then fixed-seed mutations of each (bits
// flipped, cut short, a run of bytes overwritten, bytes inserted or
// dropped). The same arguments give the same inputs on every run.
// A hang (an input running longer than the time limit) or a crash (an
// exception nobody handles) prints the input's name and mutation number and
// ends the process with exit code 3; a clean run prints the count and exits 0.
// Usage: NAME.exe [--mutations N] [--seconds S] FOLDER_OR_FILE...
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// What runs now, for the watchdog and the crash report.
char gCurrent[600];
volatile LONG gRunning = 0;  // 1 while an input runs
volatile LONG gStartTick = 0;
DWORD gLimitMs = 10000;

void stopWith(const char* what) {
    std::printf("%s: %s\n", what, gCurrent);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
}

DWORD WINAPI watchdog(void*) {
    for (;;) {
        Sleep(100);
        if (gRunning && GetTickCount() - DWORD(gStartTick) > gLimitMs) stopWith("hang");
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
    char what[64];
    std::snprintf(what, sizeof what, "crash (exception %08lx)",
                  info != nullptr ? static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode) : 0ul);
    stopWith(what);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

// The files of a folder in name order, or the path itself when it is a file.
std::vector<std::string> inputsOf(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        names.push_back(path);
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(path + "\\" + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    for (size_t i = 1; i < names.size(); i++)  // insertion sort: a handful of names
        for (size_t j = i; j > 0 && names[j] < names[j - 1]; j--) names[j].swap(names[j - 1]);
    return names;
}

struct Noise {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    uint32_t below(size_t n) { return n == 0 ? 0 : uint32_t(next() % n); }
};

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, Noise& r) {
    std::vector<uint8_t> m = seed;
    if (m.empty()) {
        m.push_back(uint8_t(r.next()));
        return m;
    }
    switch (r.below(5)) {
        case 0:  // one to eight bits flipped
            for (uint32_t n = r.below(8) + 1; n > 0; n--) m[r.below(m.size())] ^= uint8_t(1u << r.below(8));
            break;
        case 1:  // cut short
            m.resize(r.below(m.size()));
            break;
        case 2: {  // a run overwritten with noise or one value
            size_t at = r.below(m.size()), len = r.below(32) + 1;
            uint8_t value = uint8_t(r.next());
            bool same = r.below(2) == 0;
            for (size_t i = at; i < m.size() && i < at + len; i++) m[i] = same ? value : uint8_t(r.next());
            break;
        }
        case 3: {  // bytes inserted
            size_t at = r.below(m.size() + 1), len = r.below(16) + 1;
            std::vector<uint8_t> add(len);
            for (uint8_t& b : add) b = uint8_t(r.next());
            m.insert(m.begin() + long(at), add.begin(), add.end());
            break;
        }
        default: {  // bytes dropped
            size_t at = r.below(m.size()), len = r.below(16) + 1;
            m.erase(m.begin() + long(at), m.begin() + long(at + len < m.size() ? at + len : m.size()));
            break;
        }
    }
    return m;
}

void runOne(const std::vector<uint8_t>& input, const std::string& name, int mutation) {
    std::snprintf(gCurrent, sizeof gCurrent, "%s, mutation %d", name.c_str(), mutation);
    gStartTick = LONG(GetTickCount());
    gRunning = 1;
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    gRunning = 0;
}

}  // namespace

int main(int argc, char** argv) {
    int mutations = 100;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc)
            mutations = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            gLimitMs = DWORD(std::atoi(argv[++i])) * 1000;
        else
            paths.push_back(argv[i]);
    }
    SetUnhandledExceptionFilter(onCrash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
    unsigned runs = 0, seeds = 0;
    for (const std::string& path : paths) {
        for (const std::string& name : inputsOf(path)) {
            std::vector<uint8_t> seed = readFile(name);
            seeds++;
            runOne(seed, name, 0);
            runs++;
            Noise r{(0x9E3779B9u ^ (seeds * 0x01000193u)) | 1};
            for (int k = 1; k <= mutations; k++, runs++) runOne(mutate(seed, r), name, k);
        }
    }
    if (seeds == 0) {
        std::printf("no inputs\n");
        return 2;
    }
    std::printf("%u inputs from %u seeds, no crash or hang\n", runs, seeds);
    return 0;
}
