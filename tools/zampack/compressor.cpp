#include "compressor.h"

class CompressorState {};

Compressor::Compressor(const CompressOptions& options) : options_(options), state_(nullptr) {}

Compressor::~Compressor() { delete state_; }

bool Compressor::compressFile(const uint8_t*, size_t, bool, std::vector<uint8_t>&) {
    return false;
}
