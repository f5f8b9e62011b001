#include "unpack/decompressor.h"

#include <new>

struct Decompressor::State {
    UnpackIO* io;
    uint64_t unpackedSize;
    uint64_t bytesWritten;
};

Decompressor::Decompressor(UnpackIO* io) : s_(new (std::nothrow) State{io, 0, 0}) {}
Decompressor::~Decompressor() { delete s_; }
bool Decompressor::allocateWindow() { return s_ != nullptr; }
void Decompressor::setUnpackedSize(uint64_t size) { if (s_) s_->unpackedSize = size; }
void Decompressor::decompress(int, bool) {}
uint64_t Decompressor::bytesWritten() const { return s_ ? s_->bytesWritten : 0; }
