// PPM decoding speed (MB/s of output) of our decoder side by side with the
// published PPMd variant H C code that python3-ppmd ships (_ppmd.abi3.so,
// loaded with dlopen and driven directly, so no Python is timed), on the
// same text at the same order and memory; the reference decodes the
// stream its own encoder wrote. Then the packed size of the text corpus by
// PPM against xz -6 and bzip2 -9, and the decoder's peak memory (model
// memory plus window and buffers).
// Corpus: the text files of bench/make-corpus.sh (KX_CORPUS or
// build/bench/corpus): licenses.txt and headers.h.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compressor.h"
#include "crypt/crc32.h"
#include "ppm_block_writer.h"
#include "unpack/decompressor.h"
#include "bench_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using benchsupport::MemoryIO;
using benchsupport::readFile;
using benchsupport::toolSize;

// A text corpus file: `path` is passed to the python encoder and to xz and bzip2, and `data` to
// our compressor.
struct TextFile {
    std::string name, path;
    Bytes data;
};
// Filled in main with whichever of the two texts read non-empty; each Case holds a pointer into
// it, so it is not changed after the cases are built.
std::vector<TextFile> texts;

// ---- the reference decoder, through the C symbols of _ppmd.abi3.so
struct ByteIn {
    // `read` is the only callback; `cur` and `end` are used by readByte alone.
    uint8_t (*read)(const ByteIn* self);
    const uint8_t* cur;
    const uint8_t* end;
};
// The const is cast away so that `cur` can advance. Past the end it returns 0 instead of failing,
// so a truncated stream yields wrong bytes, which the comparison in main catches.
uint8_t readByte(const ByteIn* self) {
    ByteIn* in = const_cast<ByteIn*>(self);
    return in->cur < in->end ? *in->cur++ : 0;
}
// `range` and `code` start at zero and are set by decoderInit from `stream`.
struct RefRangeDecoder {
    uint32_t range;
    uint32_t code;
    const ByteIn* stream;
};
// Allocator record handed to Ppmd7_Alloc and Ppmd7_Free; both callbacks ignore the record and use
// malloc and free.
struct RefAlloc {
    void* (*alloc)(const RefAlloc*, size_t);
    void (*release)(const RefAlloc*, void*);
};
void* refAlloc(const RefAlloc*, size_t n) { return std::malloc(n); }
void refFree(const RefAlloc*, void* p) { std::free(p); }
const RefAlloc kRefAlloc = {refAlloc, refFree};

// Entry points looked up by loadReference; `ok` is true only when all six were found, and `why`
// holds the reason printed when it is false.
struct Reference {
    void (*construct)(void* p) = nullptr;
    int (*allocate)(void* p, uint32_t size, const RefAlloc* a) = nullptr;
    void (*release)(void* p, const RefAlloc* a) = nullptr;
    void (*init)(void* p, unsigned order) = nullptr;
    int (*decoderInit)(RefRangeDecoder* rc) = nullptr;
    int (*decodeSymbol)(void* p, RefRangeDecoder* rc) = nullptr;
    bool ok = false;
    std::string why;
} ref;

// The first dlopen is tried without help; only if it fails is a libpython loaded, the first of the
// listed names that loads, before the second try.
void loadReference() {
    const char* path = "/usr/lib/python3/dist-packages/_ppmd.abi3.so";
    void* lib = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) {
        // The extension refers to one data symbol of the interpreter's
        // library; with that library loaded first its C code loads (no
        // interpreter is started, none of its Python entry points is called).
        for (const char* python : {"libpython3.so", "libpython3.13.so.1.0", "libpython3.12.so.1.0",
                                   "libpython3.11.so.1.0"})
            if (dlopen(python, RTLD_LAZY | RTLD_GLOBAL) != nullptr) break;
        lib = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    }
    if (lib == nullptr) {
        // dlerror describes the most recent failure, the retry here.
        ref.why = std::string("cannot load ") + path + " (python3-ppmd): " + dlerror();
        return;
    }
    ref.construct = reinterpret_cast<void (*)(void*)>(dlsym(lib, "Ppmd7_Construct"));
    ref.allocate = reinterpret_cast<int (*)(void*, uint32_t, const RefAlloc*)>(dlsym(lib, "Ppmd7_Alloc"));
    ref.release = reinterpret_cast<void (*)(void*, const RefAlloc*)>(dlsym(lib, "Ppmd7_Free"));
    ref.init = reinterpret_cast<void (*)(void*, unsigned)>(dlsym(lib, "Ppmd7_Init"));
    ref.decoderInit = reinterpret_cast<int (*)(RefRangeDecoder*)>(dlsym(lib, "Ppmd7z_RangeDec_Init"));
    ref.decodeSymbol = reinterpret_cast<int (*)(void*, RefRangeDecoder*)>(dlsym(lib, "Ppmd7_DecodeSymbol"));
    ref.ok = ref.construct && ref.allocate && ref.release && ref.init && ref.decoderInit && ref.decodeSymbol;
    if (!ref.ok) ref.why = "the PPMd symbols are missing from the library";
}

// Decodes n bytes of a reference stream; the model record is given room
// well beyond its size.
bool referenceDecode(const Bytes& packed, int order, uint32_t memory, size_t n, Bytes& out) {
    // A uint64_t vector gives 8-byte alignment; 65,536 × 8 = 524,288 zeroed bytes.
    std::vector<uint64_t> model(1 << 16, 0);
    ref.construct(model.data());
    // `memory` is in bytes (mib << 20). On failure nothing has been allocated, so release is not
    // called.
    if (!ref.allocate(model.data(), memory, &kRefAlloc)) return false;
    ref.init(model.data(), unsigned(order));
    ByteIn in{readByte, packed.data(), packed.data() + packed.size()};
    RefRangeDecoder rc{0, 0, &in};
    bool ok = ref.decoderInit(&rc) != 0;
    out.resize(n);
    // The loop ends at the first negative symbol; `out` keeps size n either way, with the
    // remaining bytes left over from earlier contents.
    for (size_t i = 0; ok && i < n; i++) {
        int c = ref.decodeSymbol(model.data(), &rc);
        if (c < 0) ok = false;
        out[i] = uint8_t(c);
    }
    // The model memory is freed after both success and a decode failure.
    ref.release(model.data(), &kRefAlloc);
    return ok;
}

// The reference encoder's stream, written by python3-ppmd itself.
bool referenceEncode(const TextFile& f, int order, uint32_t memory, Bytes& out) {
    // mkstemp creates a file with a unique name; python then overwrites it by path.
    char tmp[] = "/tmp/kx-ppm-bench-XXXXXX";
    int fd = mkstemp(tmp);
    if (fd < 0) return false;
    std::string outPath = std::string(tmp);
    // Python reads argv[1], encodes it with Ppmd7Encoder at argv[2] (order) and argv[3] (memory in
    // bytes), and writes the result to argv[4].
    std::string cmd = "/usr/bin/python3 -c 'import io,sys,ppmd; d=open(sys.argv[1],\"rb\").read(); b=io.BytesIO(); "
                      "e=ppmd.Ppmd7Encoder(b,int(sys.argv[2]),int(sys.argv[3])); e.encode(d); e.flush(); e.close(); "
                      "open(sys.argv[4],\"wb\").write(b.getvalue())' '" +
                      f.path + "' " + std::to_string(order) + " " + std::to_string(memory) + " '" + outPath + "'";
    // A non-zero exit status gives false and leaves `out` untouched.
    bool ok = std::system(cmd.c_str()) == 0;
    if (ok) out = readFile(outPath);
    // The temporary file is removed whether or not the encoder succeeded.
    std::remove(outPath.c_str());
    return ok && !out.empty();
}

// ---- ours
Bytes ourStream(const Bytes& data, int order, int mib) {
    // Every byte is written as a literal into a single PPM block with the given order and MiB. If
    // begin fails, the empty result fails the decode check in main.
    ppmenc::PpmStreamState state;
    Bytes out;
    ppmenc::PpmBlockWriter w(state, out);
    if (!w.begin(true, order, mib)) return {};
    for (uint8_t b : data) w.literal(b);
    w.endFile();
    return out;
}

// One text at one setting. `ours` is always filled; `reference` stays empty when the reference is
// unavailable or fails on its own stream, and then no reference benchmark is registered.
struct Case {
    const TextFile* file;
    int order;
    int mib;
    Bytes ours, reference;
};
// main reserves room for every case up front, so the `&c` pointers given to the benchmarks stay
// valid.
std::vector<Case> cases;

// The decoder and its window are set up once; each iteration only rewinds `io.pos` and restates
// the size. The output is counted but not kept. Ratio is packed over raw, e.g. 25,000 / 100,000 =
// 0.25.
void BM_DecodePpmOurs(benchmark::State& state, const Case* c) {
    MemoryIO io;
    io.input = &c->ours;
    Decompressor d(&io);
    // SkipWithError returns void, so its call can be returned directly.
    if (!d.allocateWindow()) return state.SkipWithError("no memory");
    for (auto _ : state) {
        io.pos = 0;
        d.setUnpackedSize(c->file->data.size());
        d.decompress(29, false);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->file->data.size()));
    state.counters["ratio"] = double(c->ours.size()) / double(c->file->data.size());
}

// Each timed iteration includes constructing, allocating, initialising and freeing the reference
// model, because referenceDecode does all of these.
void BM_DecodePpmReference(benchmark::State& state, const Case* c) {
    Bytes out;
    for (auto _ : state) {
        if (!referenceDecode(c->reference, c->order, uint32_t(c->mib) << 20, c->file->data.size(), out))
            return state.SkipWithError("reference decoder failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->file->data.size()));
    state.counters["ratio"] = double(c->reference.size()) / double(c->file->data.size());
}

// On failure the raw size is reported, so the row still adds up.
size_t zampackSize(const TextFile& f, CompressOptions o) {
    Compressor c(o);
    Bytes out;
    return c.compressFile(f.data.data(), f.data.size(), false, out) ? out.size() : f.data.size();
}

// Columns in order: raw size, PPM forced at level 3, level 5, level 3, xz -6 and bzip2 -9; `sum`
// totals each column.
void printRatioAndMemory() {
    std::printf("\nText corpus, packed bytes (smaller is better):\n");
    std::printf("%-14s %9s %9s %9s %9s %9s %9s\n", "file", "size", "--ppm", "-m5", "-m3 (LZ)", "xz -6", "bzip2 -9");
    size_t sum[6] = {};
    for (const TextFile& f : texts) {
        CompressOptions forced{3, FilterAuto};
        forced.ppm.force = true;
        size_t v[6] = {f.data.size(), zampackSize(f, forced), zampackSize(f, CompressOptions{5, FilterAuto}),
                       zampackSize(f, CompressOptions{3, FilterAuto}), toolSize("xz -6 -c", f.path),
                       toolSize("bzip2 -9 -c", f.path)};
        std::printf("%-14s %9zu %9zu %9zu %9zu %9zu %9zu\n", f.name.c_str(), v[0], v[1], v[2], v[3], v[4], v[5]);
        for (int i = 0; i < 6; i++) sum[i] += v[i];
    }
    std::printf("%-14s %9zu %9zu %9zu %9zu %9zu %9zu\n", "total", sum[0], sum[1], sum[2], sum[3], sum[4], sum[5]);
    // Strictly smaller than both tools; a tie counts as not met.
    std::printf("goal: --ppm smaller than xz -6 and bzip2 -9: %s\n",
                sum[1] < sum[4] && sum[1] < sum[5] ? "met" : "NOT met");

    // Peak memory of a PPM decode: the model's heap plus the decoder's own
    // (window, input buffer, tables).
    if (texts.empty()) return;
    // Only texts[0] is measured: licenses.txt when it was read, otherwise headers.h.
    CompressOptions forced{3, FilterAuto};
    forced.ppm.force = true;
    Compressor c(forced);
    Bytes packed;
    if (!c.compressFile(texts[0].data.data(), texts[0].data.size(), false, packed)) return;
    MemoryIO io;
    io.input = &packed;
    Decompressor d(&io);
    if (!d.allocateWindow()) return;
    // `base` is taken after the window allocation but before decoding, so the growth measured
    // after decompress is reported as the model's share.
    const size_t base = d.memoryInUse();
    d.setUnpackedSize(texts[0].data.size());
    d.decompress(29, false);
    std::printf("\nPeak decoder memory for %s with --ppm: %zu bytes (model %zu, window and buffers %zu)\n",
                texts[0].name.c_str(), d.memoryInUse(), d.memoryInUse() - base, base);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The CRC table is prepared before any decoder runs.
    initCrcTable();
    const char* env = std::getenv("KX_CORPUS");
    const std::string dir = env ? env : "build/bench/corpus";
    for (const char* name : {"licenses.txt", "headers.h"}) {
        TextFile f{name, dir + "/" + name, {}};
        f.data = readFile(f.path);
        if (!f.data.empty()) texts.push_back(std::move(f));
    }
    if (texts.empty()) {
        std::fprintf(stderr, "no text corpus in %s (run bench/make-corpus.sh)\n", dir.c_str());
        return 1;
    }
    loadReference();
    if (!ref.ok) std::printf("reference PPMd decoder not available: %s\n", ref.why.c_str());
    struct Setting {
        int order, mib;
    } settings[] = {{6, 16}, {8, 32}};
    // Two settings per text; reserving exactly that many keeps the Case addresses fixed for the
    // registered benchmarks.
    cases.reserve(texts.size() * 2);
    for (const TextFile& f : texts)
        for (const Setting& s : settings) {
            Case c{&f, s.order, s.mib, ourStream(f.data, s.order, s.mib), {}};
            // Both streams must decode to the text, or the figures mean nothing.
            MemoryIO io;
            io.input = &c.ours;
            io.keep = true;
            Decompressor d(&io);
            if (!d.allocateWindow()) return 1;
            d.setUnpackedSize(f.data.size());
            d.decompress(29, false);
            // A mismatch ends the run with 1 before any benchmark is registered.
            if (io.output != f.data) {
                std::fprintf(stderr, "%s: our PPM stream does not decode back\n", f.name.c_str());
                return 1;
            }
            // If referenceEncode fails, `reference` simply stays empty and only our benchmark runs
            // for this case.
            if (ref.ok && referenceEncode(f, s.order, uint32_t(s.mib) << 20, c.reference)) {
                Bytes back;
                if (!referenceDecode(c.reference, s.order, uint32_t(s.mib) << 20, f.data.size(), back) ||
                    back != f.data) {
                    std::fprintf(stderr, "%s: the reference does not decode its own stream\n", f.name.c_str());
                    // Clearing the stream drops the reference benchmark for this case while
                    // keeping ours.
                    c.reference.clear();
                }
            }
            cases.push_back(std::move(c));
        }
    for (const Case& c : cases) {
        // For example "licenses.txt/o6/16MiB".
        const std::string tag = c.file->name + "/o" + std::to_string(c.order) + "/" + std::to_string(c.mib) + "MiB";
        benchmark::RegisterBenchmark(("ppm_decode_ours/" + tag).c_str(), BM_DecodePpmOurs, &c)
            ->Unit(benchmark::kMillisecond);
        if (!c.reference.empty())
            benchmark::RegisterBenchmark(("ppm_decode_reference/" + tag).c_str(), BM_DecodePpmReference, &c)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after the timings, so the xz and bzip2 processes do not disturb them.
    printRatioAndMemory();
    return 0;
}
