// Random PPM blocks after a valid block header, through the decoder: as one
// file, or as two files of a solid stream (the second one's bytes start
// with whatever header the input holds there). Nothing may crash, hang or
// touch memory outside the model's heap.
// Input: byte 0 the order field (1..31 after the mapping), byte 1 the memory
// byte (1 to 4 MiB), byte 2 flags (bit 0: byte 3 is a new escape byte, bit 1:
// a second, solid file follows, bit 2: input in pieces of 16 bytes), byte 4
// where the coded bytes split between the files; the rest is coded data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/decompressor.h"

namespace {

class FuzzIO : public UnpackIO {
public:
    FuzzIO(const uint8_t* data, size_t size, bool small) : data_(data), size_(size), small_(small) {}
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = size_ - pos_;
        if (n > size_t(count)) n = size_t(count);
        if (small_ && n > 16) n = 16;
        if (n > 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t size) override {
        for (size_t i = 0; i < size; i++) sum_ += data[i];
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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t flags = data[2];
    std::vector<uint8_t> first;
    first.push_back(uint8_t(0xA0 | (flags & 1 ? 0x40 : 0) | (1 + data[0] % 31)));
    first.push_back(uint8_t(data[1] & 3));
    if (flags & 1) first.push_back(data[3]);
    const uint8_t* coded = data + 5;
    const size_t codedSize = size - 5;
    const size_t split = flags & 2 ? codedSize * data[4] / 256 : codedSize;
    first.insert(first.end(), coded, coded + split);

    FuzzIO io(first.data(), first.size(), (flags & 4) != 0);
    Decompressor d(&io);
    if (!d.allocateWindow()) return 0;
    d.setUnpackedSize(1 << 20);
    d.decompress(29, false);
    if (flags & 2) {
        io.next(coded + split, codedSize - split);
        d.setUnpackedSize(1 << 19);
        d.decompress(29, true);
    }
    return 0;
}
