// Drives the PPM context model with the range coder of the published PPMd
// variant H reference coder (a 64-bit low with carry, a leading
// zero byte, five flush bytes), so that its output can be compared byte for
// byte with the reference implementation's encoder.
//
// ppm_reference_coder ORDER MEMORY_BYTES INPUT OUTPUT
// The model gets MEMORY_BYTES of memory (the stream format only knows whole
// MiB; the model itself takes any size). Exit 0 on success.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ppm_symbol_encoder.h"

namespace {

class ReferenceRangeEncoder {
public:
    explicit ReferenceRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}
    void encode(uint32_t start, uint32_t size, uint32_t total) {
        range_ /= total;
        low_ += uint64_t(start) * range_;
        range_ *= size;
        normalise();
    }
    void encodeBit(bool escape, uint32_t p) {
        const uint32_t bound = (range_ >> 14) * p;
        if (escape) {
            low_ += bound;
            range_ -= bound;
        } else {
            range_ = bound;
        }
        normalise();
    }
    void flush() {
        for (int i = 0; i < 5; i++) shiftLow();
    }

private:
    void normalise() {
        while (range_ < (1u << 24)) {
            range_ <<= 8;
            shiftLow();
        }
    }
    void shiftLow() {
        if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            uint8_t temp = cache_;
            do {
                out_.push_back(uint8_t(temp + uint8_t(low_ >> 32)));
                temp = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = uint8_t(uint32_t(low_) >> 24);
        }
        cacheSize_++;
        low_ = uint64_t(uint32_t(low_) << 8);
    }

    std::vector<uint8_t>& out_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t cacheSize_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: ppm_reference_coder ORDER MEMORY_BYTES INPUT OUTPUT\n");
        return 2;
    }
    const int order = std::atoi(argv[1]);
    const unsigned long bytes = std::strtoul(argv[2], nullptr, 10);
    FILE* in = std::fopen(argv[3], "rb");
    if (in == nullptr) {
        std::perror(argv[3]);
        return 2;
    }
    std::vector<uint8_t> data;
    for (int c; (c = std::fgetc(in)) != EOF;) data.push_back(uint8_t(c));
    std::fclose(in);

    ppm::PpmContextModel model;
    if (order < 2 || order > 64 || !model.memory.startBytes(uint32_t(bytes))) {
        std::fprintf(stderr, "bad order or memory size\n");
        return 2;
    }
    model.initModel(order);
    std::vector<uint8_t> out;
    ReferenceRangeEncoder rc(out);
    for (uint8_t b : data) {
        if (!ppmenc::encodePpmSymbol(model, rc, b)) {
            std::fprintf(stderr, "the model broke\n");
            return 1;
        }
    }
    rc.flush();
    FILE* o = std::fopen(argv[4], "wb");
    if (o == nullptr || std::fwrite(out.data(), 1, out.size(), o) != out.size() || std::fclose(o) != 0) {
        std::perror(argv[4]);
        return 2;
    }
    return 0;
}
