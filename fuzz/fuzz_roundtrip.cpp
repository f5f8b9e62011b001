// zampack's compressor against the module's decoder: whatever the compressor
// packs must decode to the very bytes it was given, alone and as files of a
// solid stream. Input: byte 0 the level (1-5), byte 1 the filter choice,
// byte 2 how many files the rest is cut into (1-4, solid when more than one);
// the rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compressor.h"
#include "unpack/decompressor.h"

namespace {

class MemoryIO : public UnpackIO {
public:
    void setInput(const std::vector<uint8_t>& input) {
        input_ = &input;
        pos_ = 0;
        output.clear();
    }
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = input_->size() - pos_;
        if (n > size_t(count)) n = size_t(count);
        if (n > 0) std::memcpy(buffer, input_->data() + pos_, n);
        pos_ += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t size) override { output.insert(output.end(), data, data + size); }
    std::vector<uint8_t> output;

private:
    const std::vector<uint8_t>* input_ = nullptr;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    CompressOptions options;
    options.level = 1 + data[0] % 5;
    options.filter = data[1] % 6;
    size_t files = 1 + data[2] % 4;
    data += 3;
    size -= 3;

    // zampack keeps one compressor for all the files of a run, so one is
    // kept here too while the options stay the same: every stream that does
    // not continue another must come out as from a fresh one. Building one
    // costs far more than a small run.
    static Compressor* compressor = nullptr;
    static CompressOptions kept;
    if (compressor == nullptr || kept.level != options.level || kept.filter != options.filter) {
        delete compressor;
        compressor = new Compressor(options);
        kept = options;
    }
    static MemoryIO io;
    static Decompressor decoder(&io);
    if (!decoder.allocateWindow()) return 0;
    bool streamOpen = false;
    std::vector<uint8_t> packed;
    size_t at = 0;
    for (size_t i = 0; i < files; i++) {
        size_t n = i + 1 == files ? size - at : (size - at) / (files - i);
        const uint8_t* piece = data + at;
        at += n;
        bool continueStream = files > 1 && streamOpen;
        packed.clear();
        streamOpen = compressor->compressFile(piece, n, continueStream, packed);
        if (!streamOpen) continue;  // stored by zampack; the decoder never sees it
        io.setInput(packed);
        decoder.setUnpackedSize(n);
        decoder.decompress(29, continueStream);
        if (io.output.size() != n || (n > 0 && std::memcmp(io.output.data(), piece, n) != 0)) __builtin_trap();
    }
    return 0;
}
