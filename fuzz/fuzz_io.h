// Packed input from the fuzzer's bytes for the decoder targets: reads must
// ask for whole 16-byte multiples (traps otherwise), may come in pieces of
// 16 bytes, and every output byte is touched so that a bad pointer shows up
// under the sanitizers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unpack/unpack_io.h"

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
        for (size_t i = 0; i < size; i++) sum_ += data[i];
        total_ += size;
    }
    // The next file's packed bytes.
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
