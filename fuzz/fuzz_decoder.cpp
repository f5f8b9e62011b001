// Random packed data through the decoder, as one file or as two solid files.
// Input: byte 0 flags (bit 0: second file is solid, bit 1: version 36,
// bit 2: deliver input in small pieces), bytes 1-3 the unpacked size of each
// file, byte 4 where the input splits between the files; the rest is packed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/process_state.h"
#include "unpack/decompressor.h"

namespace {

class FuzzIO : public UnpackIO {
public:
    FuzzIO(const uint8_t* data, size_t size, bool small) : data_(data), size_(size), small_(small) {}
    int readPacked(uint8_t* buffer, int count) override {
        if (count < 0 || count % 16 != 0) __builtin_trap();
        size_t n = size_ - pos_;
        if (n > size_t(count)) n = size_t(count);
        if (small_ && n > 16) n = 16;
        if (n > 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t size) override {
        // Touch every byte so that a bad pointer shows up under the sanitizers.
        for (size_t i = 0; i < size; i++) sum_ += data[i];
        total_ += size;
    }
    void next(const uint8_t* data, size_t size) {
        data_ = data;
        size_ = size;
        pos_ = 0;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool small_;
    uint32_t sum_ = 0;
    uint64_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    resetProcessState();
    uint8_t flags = data[0];
    uint32_t unpacked = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
    size_t packedSize = size - 5;
    size_t split = packedSize * data[4] / 256;
    const uint8_t* packed = data + 5;

    FuzzIO io(packed, split, (flags & 4) != 0);
    Decompressor d(&io);
    if (!d.allocateWindow()) return 0;
    int version = (flags & 2) ? 36 : 29;
    d.setUnpackedSize(unpacked);
    d.decompress(version, false);
    io.next(packed + split, packedSize - split);
    d.setUnpackedSize(unpacked / 2);
    d.decompress(version, (flags & 1) != 0);
    return 0;
}
